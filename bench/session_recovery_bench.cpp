// Start-up recovery on a recordings folder of a year of use: 1,000 sessions
// spread over 365 day folders, each beside its video and, for most, its
// transcript files and markers file. Two sessions were left in state
// recording by a crash. Start-up lists the recording sessions (does any
// exist?) and then settles them; both are measured together, the settling
// with its writes to the disk. The target is under 50 ms.
#include "session/listing.h"
#include "session/session.h"
#include "session/video_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int session_count = 1000;
constexpr int day_count = 365;
constexpr int left_recording = 2;

void write_plain(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string two_digits(unsigned value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// A recordings folder built once per run in the temporary folder and
// removed at exit.
class RecordingsFolder {
public:
    RecordingsFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "morvela-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = pattern;

        using namespace std::chrono;
        const sys_days first_day = sys_days(2025y / January / 1);
        for (int i = 0; i < session_count; ++i) {
            const year_month_day date{first_day + days(i * day_count / session_count)};
            const std::string day_name = std::to_string(static_cast<int>(date.year())) + "-" +
                                         two_digits(static_cast<unsigned>(date.month())) + "-" +
                                         two_digits(static_cast<unsigned>(date.day()));
            const fs::path folder = root_ / day_name;
            fs::create_directories(folder);

            SessionRecord record;
            record.name = "Formation client " + std::to_string(i);
            record.quality = "standard";
            record.visio = i % 3 == 0 ? "zoom" : "teams-nouveau";
            // Summer and winter offsets, as a year in Paris has.
            const bool summer = date.month() >= April && date.month() <= October;
            record.started_at = day_name + "T" + two_digits(8 + static_cast<unsigned>(i % 10)) + ":" +
                                two_digits(static_cast<unsigned>(i % 60)) + ":07.123456700" +
                                (summer ? "+02:00" : "+01:00");
            record.state = SessionState::Finished;
            record.file = record.name + ".mp4";
            if (i % 4 == 0)
                record.warnings = {"La réunion Zoom n'est pas ouverte : le son sera enregistré avec tout le son de "
                                   "l'ordinateur. Ouvrez la réunion avant de démarrer pour isoler son son."};
            for (int m = 0; m < i % 12; ++m)
                record.markers.push_back({static_cast<uint64_t>(m) * 61'000, m % 3 == 0 ? MarkerKind::Guest
                                                                                       : MarkerKind::Moment});
            if (i >= session_count - left_recording) {
                record.state = SessionState::Recording;
                record.file.reset();
                recording_.push_back(folder / (record.name + ".session.json"));
                recording_text_.push_back(session_file_text(record));
            }
            write_plain(folder / (record.name + ".session.json"), session_file_text(record));

            const fs::path video = folder / (record.name + ".mp4");
            write_plain(video, "");
            if (i % 5 != 0) {
                const VideoFiles files = video_files(video);
                for (const fs::path& transcript :
                     {files.transcript_json, files.subtitles_srt, files.subtitles_vtt, files.transcript_txt})
                    write_plain(transcript, "transcription");
            }
            if (!record.markers.empty())
                write_plain(video_files(video).markers_csv, build_markers_csv(record));
        }
    }

    RecordingsFolder(const RecordingsFolder&) = delete;
    RecordingsFolder& operator=(const RecordingsFolder&) = delete;

    ~RecordingsFolder()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }

    // Puts the sessions the crash left back in state recording.
    void reset_recording_sessions() const
    {
        for (size_t i = 0; i < recording_.size(); ++i)
            write_plain(recording_[i], recording_text_[i]);
    }

private:
    fs::path root_;
    std::vector<fs::path> recording_;
    std::vector<std::string> recording_text_;
};

const RecordingsFolder& recordings_folder()
{
    static const RecordingsFolder folder;
    return folder;
}

// Start-up as it needs to be: one walk to find the sessions left recording
// (resume or settle?), then settling that listing.
void startup_recovery(benchmark::State& state)
{
    const RecordingsFolder& folder = recordings_folder();
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset_recording_sessions();
        state.ResumeTiming();

        std::vector<ListedSession> recording = list_recording_sessions(folder.root());
        std::vector<InterruptedSession> settled;
        if (!recording.empty())
            settled = mark_sessions_interrupted(std::move(recording));
        if (settled.size() != left_recording)
            state.SkipWithError("the sessions left recording were not all settled");
        benchmark::DoNotOptimize(settled);
    }
}

// The same when the settling walks the folder again by itself.
void startup_recovery_walking_twice(benchmark::State& state)
{
    const RecordingsFolder& folder = recordings_folder();
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset_recording_sessions();
        state.ResumeTiming();

        std::vector<InterruptedSession> settled;
        if (!list_recording_sessions(folder.root()).empty())
            settled = mark_unfinished_sessions_interrupted(folder.root());
        if (settled.size() != left_recording)
            state.SkipWithError("the sessions left recording were not all settled");
        benchmark::DoNotOptimize(settled);
    }
}

// The walk alone, when no session was left recording (every ordinary start).
void find_sessions_left_recording(benchmark::State& state)
{
    const RecordingsFolder& folder = recordings_folder();
    for (auto _ : state) {
        state.PauseTiming();
        folder.reset_recording_sessions();
        state.ResumeTiming();
        benchmark::DoNotOptimize(list_recording_sessions(folder.root()));
    }
}

// The recordings page's listing on the same folder, for comparison.
void list_newest_sessions(benchmark::State& state)
{
    const RecordingsFolder& folder = recordings_folder();
    for (auto _ : state) {
        const std::vector<ListedSession> sessions = list_sessions(folder.root(), 200);
        if (sessions.size() != 200)
            state.SkipWithError("the listing is short");
        benchmark::DoNotOptimize(sessions);
    }
}

} // namespace

BENCHMARK(startup_recovery)->Unit(benchmark::kMillisecond);
BENCHMARK(startup_recovery_walking_twice)->Unit(benchmark::kMillisecond);
BENCHMARK(find_sessions_left_recording)->Unit(benchmark::kMillisecond);
BENCHMARK(list_newest_sessions)->Unit(benchmark::kMillisecond);
