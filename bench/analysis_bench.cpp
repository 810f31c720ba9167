// The transcription's own work on a three-hour two-speaker session (10,000
// phrases per speaker): filtering and merging the speakers, the four
// transcript files, the guide, the showinfo log, and planning and copying
// the chunks of a three-hour 16 kHz track. All of it must stay negligible
// beside FFmpeg and whisper-cli.
#include "analysis/chunks/wav.h"
#include "analysis/guide.h"
#include "analysis/slides/slide_frames.h"
#include "analysis/transcript/merge.h"
#include "analysis/transcript/transcript.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Three hours in milliseconds, 10,800,000.
constexpr uint64_t three_hours_ms = 3 * 3'600'000;

// The word pool for random phrases; several words carry accented letters or an apostrophe, so the
// phrases are not plain ASCII.
const std::vector<std::string> french_words = {
    "bonjour", "à",      "tous",     "on",       "commence", "l'équipe", "été",    "budget",   "décision",
    "prochaine", "réunion", "ça",    "marche",   "très",     "bien",     "élève",  "où",       "être",
    "question", "réponse", "François", "Hélène", "vidéo",    "écran",    "partagé", "présentation", "déjà",
};

// Joins `words` pool words with single spaces and ends with "." or " ?" by the parity of one more
// draw, so it uses words + 1 draws; e.g. three words give "on budget été." or "on budget été ?".
std::string random_phrase(std::mt19937& random, int words)
{
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text += french_words[random() % french_words.size()];
    }
    text += random() % 2 ? "." : " ?";
    return text;
}

struct Session {
    std::vector<TranscriptSegment> moi;
    std::vector<TranscriptSegment> participants;
};

// Phrases of 1 to 8 s over three hours; 30 % of Moi are echoes of a
// Participants phrase (shifted by up to 300 ms, a subset of its words) and
// 5 % of each side is noise.
Session three_hour_session()
{
    std::mt19937 random(42);
    Session session;
    // 10,800,000 / 10,000 = 1,080 ms between phrase slots. The jitter below stays under 500 ms, so
    // each Participants start is later than the last and that side is already in time order.
    const uint64_t step = three_hours_ms / 10'000;
    for (uint64_t i = 0; i < 10'000; ++i) {
        const uint64_t start = i * step + random() % 500;
        const uint64_t length = 1'000 + random() % 7'000;
        // One phrase in 20 is the "[Musique]" noise; the rest have 3 + (0..11), so 3 to 14, words.
        std::string text = random() % 20 == 0 ? "[Musique]" : random_phrase(random, 3 + static_cast<int>(random() % 12));
        session.participants.push_back({start, start + length, Source::Participants, std::move(text)});
    }
    for (uint64_t i = 0; i < 10'000; ++i) {
        if (random() % 10 < 3) {
            // An echo copies a Participants phrase picked at random, and the same phrase can be
            // picked more than once.
            const TranscriptSegment& p = session.participants[random() % session.participants.size()];
            const uint64_t shift = random() % 600;
            // The shift of 0 to 599 ms, less 300, moves the echo between 300 ms earlier and 299 ms
            // later. The test keeps the unsigned start from wrapping below zero: p.start_ms 100
            // with shift 50 gives 150, not above 300, so the start is 0.
            const uint64_t start = p.start_ms + shift > 300 ? p.start_ms + shift - 300 : 0;
            // Keeps the first three quarters of the text's bytes, e.g. 40 bytes become 30.
            std::string text = p.text.substr(0, p.text.size() * 3 / 4);
            session.moi.push_back({start, start + (p.end_ms - p.start_ms), Source::Moi, std::move(text)});
            continue;
        }
        // The other Moi phrases start anywhere in the three hours, so this side is out of order
        // until the sort below.
        const uint64_t start = random() % three_hours_ms;
        const uint64_t length = 1'000 + random() % 7'000;
        std::string text = random() % 20 == 0 ? "Sous-titres réalisés par la communauté d'Amara.org"
                                              : random_phrase(random, 3 + static_cast<int>(random() % 12));
        session.moi.push_back({start, start + length, Source::Moi, std::move(text)});
    }
    // Each source comes in chunk order, that is by time.
    auto by_start = [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start_ms < b.start_ms; };
    // Only Moi needs sorting; stable_sort keeps phrases with equal starts in the order they were
    // made.
    std::stable_sort(session.moi.begin(), session.moi.end(), by_start);
    return session;
}

Transcript three_hour_transcript()
{
    const Session session = three_hour_session();
    Transcript transcript;
    transcript.name = "cours";
    transcript.model = "ggml-large-v3-turbo-q5_0.bin";
    transcript.duration_ms = three_hours_ms;
    // Moi goes in first, so the stable sort below puts a Moi phrase before a Participants phrase
    // with the same start.
    transcript.segments = session.moi;
    transcript.segments.insert(transcript.segments.end(), session.participants.begin(), session.participants.end());
    std::stable_sort(transcript.segments.begin(), transcript.segments.end(),
                     [](const auto& a, const auto& b) { return a.start_ms < b.start_ms; });
    for (uint64_t i = 0; i < 100; ++i) {
        // Markers fall every 108,000 ms, offset by 7 ms (7, 108,007, ...); arrivals are offset by
        // 13 ms.
        transcript.markers_ms.push_back(i * three_hours_ms / 100 + 7);
        transcript.arrivals_ms.push_back(i * three_hours_ms / 100 + 13);
    }
    return transcript;
}

void merge_two_speakers(benchmark::State& state)
{
    // The session is built before the timed loop, so only the merge of the 10,000 + 10,000 phrases
    // is measured.
    const Session session = three_hour_session();
    for (auto _ : state)
        benchmark::DoNotOptimize(merge_speakers(session.moi, session.participants));
}

void word_lists(benchmark::State& state)
{
    const Session session = three_hour_session();
    for (auto _ : state) {
        // A list of pointers walks both sides without copying their vectors.
        for (const auto& phrases : {&session.moi, &session.participants})
            for (const TranscriptSegment& phrase : *phrases)
                benchmark::DoNotOptimize(word_list(phrase.text));
    }
}

void four_transcript_files(benchmark::State& state)
{
    const Transcript transcript = three_hour_transcript();
    // One iteration renders all four files, so the reported time is their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(render_transcript_json(transcript));
        benchmark::DoNotOptimize(render_srt(transcript));
        benchmark::DoNotOptimize(render_vtt(transcript));
        benchmark::DoNotOptimize(render_transcript_txt(transcript));
    }
}

void folder_guide(benchmark::State& state)
{
    const Transcript transcript = three_hour_transcript();
    GuideInput input;
    input.title = "cours";
    input.duration_ms = transcript.duration_ms;
    input.engine = transcript.engine;
    input.model = transcript.model;
    input.video_name = "cours.mkv";
    input.segments = transcript.segments;
    input.markers_ms = transcript.markers_ms;
    input.arrivals_ms = transcript.arrivals_ms;
    // 300 slides, one every 36,000 ms. Each name is numbered from 1 and carries the same time as
    // its entry.
    for (uint64_t i = 0; i < 300; ++i)
        input.slides.push_back({i * three_hours_ms / 300, "cours.captures/" + final_capture_name(i + 1, i * 36'000)});
    for (auto _ : state)
        benchmark::DoNotOptimize(render_folder_guide(input));
}

void showinfo_log(benchmark::State& state)
{
    std::string log;
    for (int i = 0; i < 10'000; ++i) {
        // Each progress line ends in a carriage return and is followed by a showinfo line ending
        // in a newline, so the parser sees both kinds of line break interleaved.
        log += "frame=" + std::to_string(i) + " fps=0.0 q=-0.0 size=N/A time=00:00:00.02 bitrate=N/A speed=N/A\r";
        log += "[Parsed_showinfo_1 @ 0x5581] n:" + std::to_string(i) + " pts:" + std::to_string(i * 1000)
            + " pts_time:" + std::to_string(i) + ".021 duration:200 fmt:yuv420p sar:1/1 s:320x240\n";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_showinfo_times(log));
}

// A three-hour extracted track (345.6 MB of samples) whose sound is a
// quiet hum with louder speech bursts, written once per run.
class ThreeHourTrack {
public:
    // Writes the header, then 10,800 one-second blocks of 32,000 bytes, that is 16,000 two-byte
    // samples each.
    ThreeHourTrack()
    {
        // The process id in the name keeps simultaneous runs from writing to the same file.
        path_ = fs::temp_directory_path() / ("morvela-bench-" + std::to_string(::getpid()) + ".wav");
        std::ofstream out(path_, std::ios::binary);
        out.write(chunk_wav_header(data_bytes).data(), static_cast<std::streamsize>(wav_header_bytes));
        std::vector<char> second(32'000);
        std::mt19937 random(7);
        // 345,600,000 / 32,000 = 10,800 seconds.
        for (uint64_t s = 0; s < data_bytes / second.size(); ++s) {
            // One second in seven is a quiet hum; the rest are louder bursts, so quiet stretches
            // recur about every seven seconds.
            const int level = s % 7 == 0 ? 100 : 6'000;
            for (size_t i = 0; i < second.size(); i += 2) {
                // random() % (2 * level) - level spans -level to level - 1, e.g. -100 to 99 for
                // the hum.
                const auto sample = static_cast<int16_t>(static_cast<int>(random() % (2 * level)) - level);
                // Low byte first, then high byte: little-endian samples.
                second[i] = static_cast<char>(sample & 0xFF);
                second[i + 1] = static_cast<char>((sample >> 8) & 0xFF);
            }
            out.write(second.data(), static_cast<std::streamsize>(second.size()));
        }
    }
    ~ThreeHourTrack()
    {
        // remove with an error_code does not throw, so a file already gone is harmless here.
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

    static constexpr uint64_t data_bytes = 3 * 3600 * 32'000;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const ThreeHourTrack& three_hour_track()
{
    // Function-local static: the first benchmark that asks writes the track, later ones reuse it,
    // and it is removed at exit. Every caller asks before its timed loop.
    static const ThreeHourTrack track;
    return track;
}

void plan_three_hour_track(benchmark::State& state)
{
    auto file = InputFile::open(three_hour_track().path());
    for (auto _ : state) {
        // Each iteration reads the header again and replans, so the header read counts in the
        // time.
        auto wav = read_wav_data(*file);
        const uint64_t nominal = *nominal_chunk_samples(wav->data_bytes);
        // The sample count is data_bytes / 2; the planner calls the lambda with each target
        // sample, and quiet_split_for_plan reads the file around it.
        benchmark::DoNotOptimize(plan_chunks(wav->data_bytes / 2, nominal, [&](uint64_t target) {
            return quiet_split_for_plan(*file, *wav, target);
        }));
    }
}

void copy_three_hour_chunks(benchmark::State& state)
{
    auto file = InputFile::open(three_hour_track().path());
    auto wav = read_wav_data(*file);
    // The plan is made once, outside the timing, so only the copying is measured.
    const std::vector<ChunkSpan> plan = plan_chunks(wav->data_bytes / 2, *nominal_chunk_samples(wav->data_bytes),
                                                    [&](uint64_t target) { return quiet_split_for_plan(*file, *wav, target); });
    // Every chunk is written over the same file, which is removed after the loop.
    const fs::path part = three_hour_track().path().string() + ".part.wav";
    for (auto _ : state) {
        for (const ChunkSpan& chunk : plan) {
            if (!write_chunk_wav(*file, wav->data_offset, chunk.start, chunk.end, part))
                state.SkipWithError("write_chunk_wav failed");
        }
    }
    // Each iteration copies the whole track, so bytes are counted as 345.6 MB per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ThreeHourTrack::data_bytes));
    std::error_code ignored;
    fs::remove(part, ignored);
}

} // namespace

BENCHMARK(merge_two_speakers)->Unit(benchmark::kMillisecond);
BENCHMARK(word_lists)->Unit(benchmark::kMillisecond);
BENCHMARK(four_transcript_files)->Unit(benchmark::kMillisecond);
BENCHMARK(folder_guide)->Unit(benchmark::kMillisecond);
BENCHMARK(showinfo_log)->Unit(benchmark::kMillisecond);
BENCHMARK(plan_three_hour_track)->Unit(benchmark::kMillisecond);
// Fixed at three iterations because each one copies the whole 345.6 MB track.
BENCHMARK(copy_three_hour_chunks)->Unit(benchmark::kMillisecond)->Iterations(3);
