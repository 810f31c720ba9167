// The recording worker with the real OBS Studio of the system (a copy of its
// executable laid out as the program's own OBS copy), under the display the
// real tests run on, with a PulseAudio daemon of the test's own playing tones
// so that the level meters move. About 20 s per test.
#include "recorder/recorder.h"

#include "hotkey/hotkey.h"
#include "obs/obs_instance.h"
#include "platform/obs_install.h"
#include "recorder/resume.h"
#include "recorder/start.h"
#include "session/listing.h"
#include "session/names.h"
#include "session/video_files.h"
#include "support/pulseaudio_daemon.h"
#include "support/recorder_events.h"
#include "support/scoped_env.h"
#include "support/scripted_obs_server.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "support/window_helper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Outline = std::vector<std::string>;

namespace {

constexpr const char* child_folder_variable = "MORVELA_RECORDER_ITEST_FOLDER";
constexpr const char* child_port_variable = "MORVELA_RECORDER_ITEST_PORT";

fs::path obs_copy_exe(const fs::path& folder)
{
    return folder / "obs" / "bin" / "64bit" / std::string(obs_executable_file_name());
}

// The program's OBS copy: the system's executable in the copy's layout.
void make_obs_copy(const fs::path& folder)
{
    const fs::path exe = obs_copy_exe(folder);
    fs::create_directories(exe.parent_path());
    fs::copy_file("/usr/bin/obs", exe, fs::copy_options::overwrite_existing);
    write_file_text(folder / "obs" / "portable_mode.txt", "");
}

StartRequest start_request(const fs::path& folder, const std::string& name)
{
    StartRequest request;
    request.obs_exe = obs_copy_exe(folder);
    request.session_name = name;
    request.recordings_dir = folder / "Enregistrements";
    request.quality = Quality::Economique; // 1280 x 720 at 15 fps: what a software renderer keeps up with
    request.visio = VisioKind::Zoom;
    return request;
}

// The codec types of the file's streams, one a line ("video", "audio"...).
std::string stream_types(const fs::path& video, const fs::path& scratch)
{
    const fs::path out = scratch / "ffprobe.txt";
    std::string command = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + video.string() +
                          "' > '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        return "ffprobe failed: " + read_file_text(out);
    return read_file_text(out);
}

// The times (video time, ms) of the frames at which the picture turns from
// dark to light or back, read with FFmpeg's picture statistics.
std::vector<int64_t> brightness_changes(const fs::path& video, const fs::path& scratch)
{
    const fs::path stats = scratch / "luma.txt";
    auto ffmpeg = spawn_process("ffmpeg", {"-v", "error", "-nostdin", "-i", video.string(), "-an", "-vf",
                                           "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=" +
                                               stats.string(),
                                           "-f", "null", "-"});
    if (!ffmpeg || ffmpeg->wait_for(120s) != 0)
        return {};
    std::istringstream lines(read_file_text(stats));
    std::vector<int64_t> changes;
    std::string line;
    double time_s = 0;
    std::optional<bool> light;
    while (std::getline(lines, line)) {
        if (auto at = line.find("pts_time:"); at != std::string::npos) {
            time_s = std::stod(line.substr(at + 9));
        } else if (auto value = line.find("YAVG="); value != std::string::npos) {
            const bool now_light = std::stod(line.substr(value + 5)) > 128.0;
            if (light && *light != now_light)
                changes.push_back(static_cast<int64_t>(std::llround(time_s * 1000.0)));
            light = now_light;
        }
    }
    return changes;
}

// The milliseconds column of a markers file, in its order.
std::vector<int64_t> marker_times_in_file(const fs::path& markers)
{
    std::istringstream lines(read_file_text(markers));
    std::vector<int64_t> times;
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line))
        if (auto last = line.rfind(';'); last != std::string::npos)
            times.push_back(std::stoll(line.substr(last + 1)));
    return times;
}

// The mean level of the file's audio track `track` (0 for the first), in dB,
// as FFmpeg's volumedetect measures it; nothing when FFmpeg cannot tell.
std::optional<double> track_mean_volume(const fs::path& video, int track, const fs::path& scratch)
{
    const fs::path out = scratch / "volumedetect.txt";
    std::string command = "ffmpeg -nostdin -hide_banner -i '" + video.string() + "' -map 0:a:" +
                          std::to_string(track) + " -af volumedetect -f null - > '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    const std::string text = read_file_text(out);
    const std::string label = "mean_volume: ";
    size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

class RecorderRealObs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "the real tests run under a display (scripts/test starts Xvfb)";
        if (!fs::exists("/usr/bin/obs") || !program_in_path("pulseaudio") || !program_in_path("pactl") ||
            !program_in_path("ffprobe") || !program_in_path("ffmpeg"))
            GTEST_SKIP() << "OBS Studio, PulseAudio and FFmpeg are needed";

        // The computer's sound: a 440 Hz tone into the default output. The
        // microphone: an 880 Hz tone into another sink, whose monitor is the
        // default input.
        auto started = PulseAudioDaemon::start(folder.path() / "pulse",
                                               {"module-null-sink sink_name=speakers",
                                                "module-null-sink sink_name=micsink",
                                                "module-sine sink=speakers frequency=440",
                                                "module-sine sink=micsink frequency=880"});
        ASSERT_TRUE(started) << started.error();
        pulse = std::move(*started);
        ASSERT_EQ(pulse->run({"pactl", "set-default-sink", "speakers"}), 0);
        ASSERT_EQ(pulse->run({"pactl", "set-default-source", "micsink.monitor"}), 0);

        fs::create_directories(folder.path() / "tmp");
        env.set("TMPDIR", (folder.path() / "tmp").string());
        env.set("LIBGL_ALWAYS_SOFTWARE", "1");
        make_obs_copy(folder.path());
        options.obs_port = free_local_port();
    }

    void TearDown() override
    {
        if (recorder) {
            EXPECT_TRUE(finish_recorder(*recorder, recorder_exit_bound(options.limits)));
        }
        // No OBS outlives a test, whatever happened.
        if (fs::exists(obs_copy_exe(folder.path()))) {
            EXPECT_NE(close_obs(obs_copy_exe(folder.path()), 15s), ObsCloseOutcome::Killed);
        }
    }

    // Starts a recording named `name` and waits until OBS has recorded two
    // seconds; `events` ends with that status.
    void start_and_record_two_seconds(const std::string& name, std::vector<RecorderEvent>& events)
    {
        recorder.emplace(spawn_recorder(RepaintHandle(), options));
        ASSERT_TRUE(
            recorder->commands.send(RecorderCommand{RecorderCommand::Start{start_request(folder.path(), name)}}));
        while (auto status = wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 120s, events))
            if (status->status.elapsed >= 2s)
                break;
        ASSERT_FALSE(events.empty());
        ASSERT_TRUE(is<RecorderEvent::Status>(events.back())) << describe_recorder_event(events.back());
    }

    TempFolder folder;
    ScopedEnv env;
    std::unique_ptr<PulseAudioDaemon> pulse;
    RecorderOptions options;
    std::optional<RecorderHandle> recorder;
};

} // namespace

TEST_F(RecorderRealObs, SoundTestRecordsThreeTracksWithMarkers)
{
    recorder.emplace(spawn_recorder(RepaintHandle(), options));
    StartRequest request = start_request(folder.path(), "ignoré");
    request.sound_test = true;
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::Start{request}}));

    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 120s, events))
        << (events.empty() ? "no event" : describe_recorder_event(events.back()));
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::MarkerMoment{}}));
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::MarkerGuest{}}));
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 180s);
    events.insert(events.end(), rest.begin(), rest.end());

    Outline outline = event_outline(events);
    std::erase(outline, "Status");
    EXPECT_EQ(outline, (Outline{"Progress Préparation des réglages…", "Warning " + meeting_not_open_notice("Zoom"),
                                "Progress Vérification de la carte graphique…", "Progress Lancement d'OBS…",
                                "MarkerAdded 1 moment", "MarkerAdded 1 guest", "Stopping", "Finished"}));
    ASSERT_TRUE(is<RecorderEvent::Finished>(events.back())) << describe_recorder_event(events.back());

    // The tones reach the computer's sound and the microphone meters.
    float loudest_desktop = -200.0f;
    float loudest_mic = -200.0f;
    milliseconds last_elapsed{0};
    for (const RecorderEvent& event : events) {
        if (const auto* levels = get_if<RecorderEvent::Levels>(event)) {
            loudest_desktop = std::max(loudest_desktop, levels->levels.desktop.value_or(-200.0f));
            loudest_mic = std::max(loudest_mic, levels->levels.mic.value_or(-200.0f));
        }
        if (const auto* status = get_if<RecorderEvent::Status>(event))
            last_elapsed = status->status.elapsed;
    }
    EXPECT_GT(loudest_desktop, -40.0f);
    EXPECT_GT(loudest_mic, -40.0f);
    EXPECT_GE(last_elapsed, 10s);

    const fs::path tests = day_folder(folder.path() / "tmp" / "vardelis-essai");
    const fs::path video = get_if<RecorderEvent::Finished>(events.back())->video;
    EXPECT_EQ(video.parent_path(), tests);
    EXPECT_EQ(video.stem(), "essai du son");
    EXPECT_EQ(stream_types(video, folder.path()), "video\naudio\naudio\naudio\n");
    // Each track carries its sound: the computer's, the microphone's, and the
    // computer's again on the meeting track (no per-application capture here,
    // and no meeting window is needed for it).
    std::optional<double> desktop_track = track_mean_volume(video, 0, folder.path());
    std::optional<double> mic_track = track_mean_volume(video, 1, folder.path());
    std::optional<double> meeting_track = track_mean_volume(video, 2, folder.path());
    ASSERT_TRUE(desktop_track && mic_track && meeting_track);
    EXPECT_GT(*desktop_track, -40.0);
    EXPECT_GT(*mic_track, -40.0);
    EXPECT_GT(*meeting_track, -40.0);
    EXPECT_NEAR(*meeting_track, *desktop_track, 3.0);

    auto record = read_session_file(tests / "essai du son.session.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_EQ(record->file, video.filename().string());
    ASSERT_EQ(record->markers.size(), 2u);
    const std::string markers = read_file_text(video_files(video).markers_csv);
    EXPECT_NE(markers.find("Moment important;"), std::string::npos) << markers;
    EXPECT_NE(markers.find("Nouvel intervenant;"), std::string::npos) << markers;
    EXPECT_FALSE(find_obs_process(obs_copy_exe(folder.path()))) << "OBS was not closed";
}

// A marker points at the moment of the press in the video itself, even when
// OBS's own recording time runs behind (a software renderer lags): the
// screen changes colour at each press of the marker hotkey, and the markers
// file is compared with the changes FFmpeg finds in the video.
TEST_F(RecorderRealObs, MarkersPointAtThePressesInTheVideo)
{
    auto screen = FilledScreen::show();
    ASSERT_TRUE(screen) << screen.error();
    DroppedJobs left_threads;
    auto listener = start_hotkey_listener(Hotkey{7, 120}, RepaintHandle{}, left_threads); // Ctrl+Alt+Shift+F9
    ASSERT_TRUE(listener) << hotkey_error_to_string(listener.error());
    recorder.emplace(spawn_recorder(RepaintHandle(), options));
    ASSERT_TRUE(
        recorder->commands.send(RecorderCommand{RecorderCommand::Start{start_request(folder.path(), "reperes")}}));
    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 120s, events))
        << (events.empty() ? "no event" : describe_recorder_event(events.back()));

    // Presses 3 s apart, past OBS's first seconds (its very first frames may
    // show the screen late).
    const auto started = std::chrono::steady_clock::now();
    const uint32_t colours[] = {0xFFFFFF, 0x000000, 0xFFFFFF};
    for (int press = 0; press < 3; ++press) {
        std::this_thread::sleep_until(started + 1s + (press + 1) * 3s);
        auto xdotool = spawn_process("xdotool", {"key", "ctrl+alt+shift+F9"});
        ASSERT_TRUE(xdotool) << xdotool.error();
        HotkeyPress pressed;
        ASSERT_EQ(listener->presses.receive_for(pressed, 5s), ReceiveStatus::Value) << "press " << press;
        // The window takes the press up: the screen shows it at that moment.
        screen->paint(colours[press]);
        ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::MarkerMoment{}}));
        ASSERT_EQ(xdotool->wait_for(10s), 0);
        ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::MarkerAdded>(recorder->events, 10s, events));
    }
    std::this_thread::sleep_until(started + 12s);
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::Stop{}}));
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 180s);
    ASSERT_FALSE(rest.empty());
    ASSERT_TRUE(is<RecorderEvent::Finished>(rest.back())) << describe_recorder_event(rest.back());
    events.insert(events.end(), rest.begin(), rest.end());

    const fs::path video = get_if<RecorderEvent::Finished>(rest.back())->video;
    const std::vector<int64_t> changes = brightness_changes(video, folder.path());
    const std::vector<int64_t> markers = marker_times_in_file(video_files(video).markers_csv);
    ASSERT_EQ(changes.size(), 3u) << "colour changes found in the video";
    ASSERT_EQ(markers.size(), 3u);
    auto record = read_session_file(day_folder(folder.path() / "Enregistrements") / "reperes.session.json");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->markers.size(), 3u);
    std::vector<milliseconds> announced;
    for (const RecorderEvent& event : events)
        if (const auto* marker = get_if<RecorderEvent::MarkerAdded>(event))
            announced.push_back(marker->elapsed);
    ASSERT_EQ(announced.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        std::cout << "press " << i << ": video " << changes[i] << " ms, marker " << markers[i] << " ms, error "
                  << markers[i] - changes[i] << " ms\n";
        EXPECT_LE(std::abs(markers[i] - changes[i]), 300) << "press " << i;
        EXPECT_EQ(static_cast<int64_t>(record->markers[i].at_ms), markers[i]);
        EXPECT_EQ(announced[i].count(), markers[i]);
    }
}

// OBS killed during a recording: the worker says so at once, with the folder
// of the video so far, instead of waiting for a reconnection.
TEST_F(RecorderRealObs, OBSKilledDuringTheRecordingEndsItAtOnce)
{
    std::vector<RecorderEvent> events;
    ASSERT_NO_FATAL_FAILURE(start_and_record_two_seconds("coupure", events));
    const std::optional<ProcessId> obs = find_obs_process(obs_copy_exe(folder.path()));
    ASSERT_TRUE(obs);
    ASSERT_EQ(kill(static_cast<pid_t>(*obs), SIGKILL), 0);

    const auto killed = std::chrono::steady_clock::now();
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 60s);
    const auto heard = std::chrono::steady_clock::now() - killed;
    std::cout << "OBS killed: the window heard it after "
              << std::chrono::duration_cast<milliseconds>(heard).count() << " ms\n";
    EXPECT_LT(heard, 3s);
    ASSERT_FALSE(rest.empty());
    const fs::path day = day_folder(folder.path() / "Enregistrements");
    EXPECT_EQ(describe_recorder_event(rest.back()),
              "Failed OBS s'est fermé pendant l'enregistrement. La vidéo enregistrée jusque-là est dans " +
                  day.string() + ".");
    auto record = read_session_file(day / "coupure.session.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Interrupted);
    bool video_found = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(day))
        video_found |= entry.path().stem() == "coupure" && entry.file_size() > 0;
    EXPECT_TRUE(video_found) << "the video so far is in " << day;
}

// The recordings folder's disk fills up during a recording: OBS stops, and
// the window is told that the disk is full and which folder to free; a
// marker pressed meanwhile, which no file can take, is listed in that text.
TEST_F(RecorderRealObs, FullDiskIsNamedWhenOBSStops)
{
    const fs::path recordings = folder.path() / "Enregistrements";
    auto disk = SmallDisk::mount(recordings, 64 * 1024 * 1024);
    if (!disk)
        GTEST_SKIP() << disk.error();
    std::vector<RecorderEvent> events;
    ASSERT_NO_FATAL_FAILURE(start_and_record_two_seconds("plein", events));
    EXPECT_EQ(get_if<RecorderEvent::Status>(events.back())->status.warnings,
              std::vector<HealthWarning>{HealthWarning::LowDisk});

    disk->fill();
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::MarkerMoment{}}));
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 120s);
    ASSERT_FALSE(rest.empty());
    const std::string text = describe_recorder_event(rest.back());
    std::cout << text << "\n";
    const fs::path day = day_folder(recordings);
    EXPECT_NE(text.find("Le disque est plein : libérez de la place sur le disque du dossier " + day.string() + "."),
              std::string::npos);
    EXPECT_NE(text.find("Les repères n'ont pas pu être enregistrés : Moment important à "), std::string::npos);
    EXPECT_FALSE(fs::exists(day / "plein.session.json.tmp"));
}

// Stands in for a run of the program that dies while OBS records: run only as
// the child of ResumeTakesOverTheRecordingLeftRunning.
TEST(RecorderRealObsChild, DISABLED_StartsARecordingAndDies)
{
    const char* folder = std::getenv(child_folder_variable);
    const char* port = std::getenv(child_port_variable);
    if (!folder || !port)
        GTEST_SKIP() << "only run by ResumeTakesOverTheRecordingLeftRunning";
    RecorderOptions options;
    options.obs_port = static_cast<uint16_t>(std::atoi(port));
    RecorderHandle recorder = spawn_recorder(RepaintHandle(), options);
    (void)recorder.commands.send(RecorderCommand{RecorderCommand::Start{start_request(folder, "Réunion reprise")}});
    std::vector<RecorderEvent> events;
    while (auto status = wait_for_recorder_event<RecorderEvent::Status>(recorder.events, 120s, events))
        if (status->status.elapsed >= 2s)
            std::_Exit(0); // no stop, no clean-up: OBS records on
    std::_Exit(events.empty() ? 2 : 3);
}

TEST_F(RecorderRealObs, ResumeTakesOverTheRecordingLeftRunning)
{
    const fs::path obs_exe = obs_copy_exe(folder.path());
    const fs::path recordings = folder.path() / "Enregistrements";
    env.set(child_folder_variable, folder.path().string());
    env.set(child_port_variable, std::to_string(options.obs_port));
    std::string filter = "--gtest_filter=RecorderRealObsChild.DISABLED_StartsARecordingAndDies";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the first run did not start its recording";
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first run status " << status;
    ASSERT_TRUE(find_obs_process(obs_exe)) << "OBS did not outlive the first run";
    std::vector<ListedSession> left = list_recording_sessions(recordings);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].record.name, "Réunion reprise");

    recorder.emplace(spawn_recorder(RepaintHandle(), options));
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::Resume{obs_exe, recordings}}));
    std::vector<RecorderEvent> events;
    auto first = wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 60s, events);
    ASSERT_TRUE(first) << (events.empty() ? "no event" : describe_recorder_event(events.back()));
    EXPECT_EQ(describe_recorder_event(events.front()), "Progress Reprise de l'enregistrement en cours…");
    // OBS's own time, counted from the real start of the recording.
    EXPECT_GE(first->status.elapsed, 2s);
    // A marker after the loop's first tick carries OBS's time too.
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::MarkerMoment{}}));
    auto marker = wait_for_recorder_event<RecorderEvent::MarkerAdded>(recorder->events, 10s, events);
    ASSERT_TRUE(marker);
    EXPECT_GE(marker->elapsed, first->status.elapsed);
    ASSERT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::Stop{}}));
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 180s);
    events.insert(events.end(), rest.begin(), rest.end());
    for (const RecorderEvent& event : events)
        EXPECT_FALSE(is<RecorderEvent::Warning>(event)) << "the resume notice is not sent to the window";
    ASSERT_TRUE(is<RecorderEvent::Finished>(events.back())) << describe_recorder_event(events.back());

    const fs::path video = get_if<RecorderEvent::Finished>(events.back())->video;
    EXPECT_EQ(video.parent_path(), day_folder(recordings));
    EXPECT_EQ(stream_types(video, folder.path()), "video\naudio\naudio\naudio\n");
    auto record = read_session_file(day_folder(recordings) / "Réunion reprise.session.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_EQ(record->file, video.filename().string());
    ASSERT_FALSE(record->warnings.empty());
    EXPECT_EQ(record->warnings.back(), resume_notice);
    ASSERT_EQ(record->markers.size(), 1u);
    EXPECT_EQ(milliseconds(record->markers[0].at_ms), marker->elapsed);
    EXPECT_FALSE(find_obs_process(obs_exe)) << "OBS was not closed";
}
