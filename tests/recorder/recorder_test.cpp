// The recording worker against a stand-in OBS: the test helper plays OBS's
// process and a scripted obs-websocket server plays a recording, with the
// recording time running faster than the clock.
#include "recorder/recorder.h"

#include "obs/obs_instance.h"
#include "obs/obs_settings.h"
#include "platform/os_error.h"
#include "recorder/start.h"
#include "session/names.h"
#include "session/video_files.h"
#include "support/recorder_events.h"
#include "support/scoped_env.h"
#include "support/scripted_recording.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Outline = std::vector<std::string>;

namespace {

const std::string preparing = "Progress Préparation des réglages…";
const std::string checking = "Progress Vérification de la carte graphique…";
const std::string launching = "Progress Lancement d'OBS…";

// A recording whose time goes `step_ms` further at every status request and
// whose output never grows past `bytes`.
std::vector<StatusAnswer> running_statuses(int count, int64_t step_ms, uint64_t bytes = 1000,
                                           std::vector<std::string> events_after = {})
{
    std::vector<StatusAnswer> statuses;
    for (int i = 0; i < count; ++i)
        statuses.push_back(StatusAnswer{.answer = true,
                                        .active = true,
                                        .duration_ms = i * step_ms,
                                        .bytes = bytes + static_cast<uint64_t>(i),
                                        .events_after = events_after});
    return statuses;
}

StatusAnswer inactive()
{
    return StatusAnswer{.answer = true, .active = false};
}

class RecorderWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No display: no meeting window is found, and closing the stand-in
        // OBS (which has no window) goes through its interrupt signal.
        env.unset("DISPLAY");
        env.set("MORVELA_FAKE_OBS_LIFE_MS", "30000");
        fs::create_directories(folder.path() / "tmp");
        env.set("TMPDIR", (folder.path() / "tmp").string());
        obs_exe = make_fake_obs_copy(folder.path() / "obs");
        recordings = folder.path() / "Enregistrements";
    }

    void TearDown() override
    {
        if (recorder) {
            EXPECT_TRUE(finish_recorder(*recorder, 20s)) << "the worker did not end";
        }
        // Never leave a stand-in OBS behind, whatever the test did.
        (void)close_obs(obs_exe, 2s);
    }

    StartRequest request(const std::string& name, VisioKind visio = VisioKind::Autre) const
    {
        StartRequest start;
        start.obs_exe = obs_exe;
        start.session_name = name;
        start.recordings_dir = recordings;
        start.quality = Quality::Economique;
        start.visio = visio;
        return start;
    }

    RecorderHandle& spawn(uint16_t port)
    {
        recorder.emplace(spawn_recorder(RepaintHandle(), fast_options(port)));
        return *recorder;
    }

    void send(RecorderCommand command) { ASSERT_TRUE(recorder->commands.send(std::move(command))); }

    fs::path session_file(const std::string& name) const { return day_folder(recordings) / (name + ".session.json"); }

    ScopedEnv env;
    TempFolder folder;
    fs::path obs_exe;
    fs::path recordings;
    std::optional<RecorderHandle> recorder;
};

} // namespace

TEST_F(RecorderWorker, IdleWorkerIgnoresStopAndMarkersAndEndsWithTheWindow)
{
    spawn(free_local_port());
    send(RecorderCommand{RecorderCommand::Stop{}});
    send(RecorderCommand{RecorderCommand::MarkerMoment{}});
    send(RecorderCommand{RecorderCommand::MarkerGuest{}});
    // The worker reads every queued command before it sees the window gone,
    // so once it has ended all three were handled.
    EXPECT_TRUE(finish_recorder(*recorder, 2s));
    EXPECT_FALSE(recorder->events.try_receive().has_value());
}

TEST_F(RecorderWorker, StartFailuresBeforeOBSRunsLeaveNothingRunning)
{
    const fs::path blocked = folder.path() / "fichier";
    write_file_text(blocked, "");
    StartRequest shallow = request("cours");
    shallow.obs_exe = "/obs64";
    StartRequest no_folder = request("cours");
    no_folder.recordings_dir = blocked;
    // A copy without "portable_mode.txt" (an installed OBS chosen by hand):
    // its root must not receive OBS's settings.
    const fs::path installed_root = folder.path() / "installe";
    StartRequest not_portable = request("cours");
    not_portable.obs_exe = make_fake_obs_copy(installed_root);
    fs::remove(installed_root / "portable_mode.txt");
    fs::remove_all(installed_root / "config");

    spawn(free_local_port());
    // Queued together: each failed road hands over to the next command.
    send(RecorderCommand{RecorderCommand::Start{shallow}});
    send(RecorderCommand{RecorderCommand::Start{no_folder}});
    send(RecorderCommand{RecorderCommand::Start{not_portable}});
    std::vector<RecorderEvent> events;
    for (int road = 0; road < 3; ++road) {
        std::vector<RecorderEvent> more = recorder_events_until_end(recorder->events, 10s);
        events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(event_outline(events),
              (Outline{"Failed Dossier d'OBS inattendu.",
                       "Failed Impossible de créer le dossier " + day_folder(blocked).string() +
                           " : " + os_error_text(ENOTDIR),
                       "Failed Cette copie d'OBS n'est pas en mode portable : ses réglages iraient dans le profil "
                       "de l'utilisatrice."}));
    EXPECT_FALSE(fs::exists(installed_root / "config"));

    // An OBS of that copy already running refuses the start.
    ASSERT_TRUE(launch_obs(obs_exe, "Vardelis-economique", "Vardelis"));
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 10s)),
              (Outline{"Failed OBS est déjà lancé : un enregistrement précédent est peut-être encore en cours. "
                       "Fermez-le avant de recommencer."}));
    EXPECT_FALSE(fs::exists(session_file("cours")));
}

TEST_F(RecorderWorker, SessionRunsWithMarkersLevelsWarningsAndStops)
{
    // Meters after every status: the meeting at -6 dB, the microphone at -40 dB.
    auto meters = volume_meters_text({{"Audio du bureau", 0.5}, {"Micro", 0.01}, {"Autre", 1.0}});
    // Ten seconds of recording time per status, the output stuck at 1000 bytes.
    std::vector<StatusAnswer> statuses;
    for (int i = 0; i < 400; ++i)
        statuses.push_back(StatusAnswer{.duration_ms = i * 10000, .bytes = 1000, .events_after = {meters}});
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(recording.connection());
    spawn(server.port());

    StartRequest start = request("  Cours : chimie ?  ", VisioKind::Zoom);
    start.quality = Quality::Haute;
    const auto sent = std::chrono::steady_clock::now();
    send(RecorderCommand{RecorderCommand::Start{start}});
    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    EXPECT_EQ(get_if<RecorderEvent::Status>(events.back())->status, RecordingStatus{});
    // Wait for a status that shows the stuck output (20 s of recording time).
    while (auto status = wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events))
        if (status->status.elapsed >= 20s)
            break;
    for (int i = 0; i < 3; ++i)
        send(RecorderCommand{RecorderCommand::MarkerMoment{}});
    send(RecorderCommand{RecorderCommand::Start{request("autre")}}); // one recording at a time: dropped
    send(RecorderCommand{RecorderCommand::MarkerGuest{}});
    const auto marked = std::chrono::steady_clock::now();
    // The guest marker, last of the four, is noted before the stop is sent.
    while (auto added = wait_for_recorder_event<RecorderEvent::MarkerAdded>(recorder->events, 10s, events))
        if (added->kind == MarkerKind::Guest)
            break;
    send(RecorderCommand{RecorderCommand::Stop{}});
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 15s);
    events.insert(events.end(), rest.begin(), rest.end());

    const std::string notice = meeting_not_open_notice("Zoom");
    // Status events come at every tick, between the markers too.
    Outline outline = event_outline(events);
    std::erase(outline, "Status");
    EXPECT_EQ(outline, (Outline{preparing, "Warning " + notice, checking, launching, "MarkerAdded 1 moment",
                                "MarkerAdded 2 moment", "MarkerAdded 3 moment", "MarkerAdded 1 guest", "Stopping",
                                "Finished"}));
    ASSERT_GT(events.size(), 4u);
    EXPECT_TRUE(is<RecorderEvent::Status>(events[4]));

    // Levels carry what was just read; Status the highest since the last one.
    bool levels_seen = false;
    bool stuck_warned = false;
    std::vector<milliseconds> marker_times;
    for (const RecorderEvent& event : events) {
        if (const auto* levels = get_if<RecorderEvent::Levels>(event)) {
            levels_seen = true;
            ASSERT_TRUE(levels->levels.desktop && levels->levels.mic);
            EXPECT_NEAR(*levels->levels.desktop, 20 * std::log10(0.5), 0.01);
            EXPECT_NEAR(*levels->levels.mic, -40.0, 0.01);
            EXPECT_FALSE(levels->levels.app);
        }
        if (const auto* status = get_if<RecorderEvent::Status>(event)) {
            const RecordingStatus& s = status->status;
            if (s.elapsed >= 20s) {
                stuck_warned = true;
                EXPECT_EQ(s.warnings, std::vector<HealthWarning>{HealthWarning::FileNotGrowing}) << s.elapsed.count();
            } else {
                EXPECT_TRUE(s.warnings.empty()) << s.elapsed.count();
            }
            if (s.elapsed > 0ms) {
                EXPECT_TRUE(s.levels.desktop.has_value());
            }
        }
        if (const auto* marker = get_if<RecorderEvent::MarkerAdded>(event))
            marker_times.push_back(marker->elapsed);
    }
    EXPECT_TRUE(levels_seen);
    EXPECT_TRUE(stuck_warned);

    const fs::path video = std::get<RecorderEvent::Finished>(events.back().value).video;
    EXPECT_EQ(video, recording.video());
    EXPECT_EQ(video.parent_path(), day_folder(recordings));
    EXPECT_EQ(recording.file_name_format(), "Cours chimie");
    EXPECT_EQ(fs::path(recording.record_directory()), day_folder(recordings));

    auto record = read_session_file(session_file("Cours chimie"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_EQ(record->file, "Cours chimie.mkv");
    EXPECT_EQ(record->quality, "haute");
    EXPECT_EQ(record->visio, "zoom");
    EXPECT_EQ(record->warnings, std::vector<std::string>{notice});
    ASSERT_EQ(record->markers.size(), 4u);
    EXPECT_EQ(record->markers[3].kind, MarkerKind::Guest);
    for (size_t i = 0; i < record->markers.size(); ++i) {
        EXPECT_EQ(milliseconds(record->markers[i].at_ms), marker_times[i]);
        // The video's time at the press, not OBS's racing count (20 s and more by then).
        EXPECT_LE(marker_times[i], marked - sent);
    }
    EXPECT_EQ(read_file_text(video_files(video).markers_csv).substr(0, 3), "\xEF\xBB\xBF");

    std::vector<std::string> requests = recording.requests();
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(Outline(requests.begin(), requests.begin() + 4),
              (Outline{"SetProfileParameter", "SetRecordDirectory", "StartRecord", "GetRecordStatus"}));
    EXPECT_EQ(requests.back(), "StopRecord");
    EXPECT_FALSE(find_obs_process(obs_exe)) << "OBS was not closed";
    // The profiles still point at the recordings folder itself.
    EXPECT_NE(read_file_text(fake_obs_root(obs_exe) / "config" / "obs-studio" / "basic" / "profiles" /
                             "Vardelis-haute" / "basic.ini")
                  .find("RecFilePath=" + recordings.string() + "\n"),
              std::string::npos);
}

TEST_F(RecorderWorker, SoundTestStopsAfterTenSecondsOfRecording)
{
    // The stop's answer has no path: the one of OBS's stopped event is used.
    ScriptedRecording recording(fake_obs_root(obs_exe),
                                RecordingScript{.statuses = running_statuses(50, 3000), .stop_path_in_answer = false});
    ScriptedObsServer server(recording.connection());
    const fs::path tests = day_folder(folder.path() / "tmp" / "vardelis-essai");
    fs::create_directories(tests);
    write_file_text(tests / "essai du son.mkv", "");
    spawn(server.port());

    StartRequest start = request("ignoré");
    start.sound_test = true;
    send(RecorderCommand{RecorderCommand::Start{start}});
    std::vector<RecorderEvent> events = recorder_events_until_end(recorder->events, 15s);
    ASSERT_EQ(event_outline(events), (Outline{preparing, checking, launching, "Status", "Stopping", "Finished"}));
    // The tick at 12 s sent its Status, then the stop began.
    const auto* last_status = get_if<RecorderEvent::Status>(events[events.size() - 3]);
    ASSERT_TRUE(last_status);
    EXPECT_EQ(last_status->status.elapsed, 12000ms);

    EXPECT_EQ(std::get<RecorderEvent::Finished>(events.back().value).video, tests / "essai du son (2).mkv");
    auto record = read_session_file(tests / "essai du son (2).session.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_EQ(record->file, "essai du son (2).mkv");
    EXPECT_FALSE(fs::exists(tests / "essai du son (2).reperes.csv")); // no markers, no markers file
    EXPECT_FALSE(fs::exists(day_folder(recordings)));
}

TEST_F(RecorderWorker, StartNeverConfirmedClosesOBSAndLeavesNoSession)
{
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.confirm_start = false});
    ScriptedObsServer server(recording.connection());
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 15s)),
              (Outline{preparing, checking, launching, "Failed OBS ne répond pas."}));
    EXPECT_FALSE(find_obs_process(obs_exe));
    EXPECT_FALSE(fs::exists(session_file("cours")));
    EXPECT_TRUE(fs::is_directory(day_folder(recordings))); // the folder made at the start stays
}

// A recording nobody knows of must not run on: when the first session file
// cannot be written, the recording is stopped and OBS closed.
TEST_F(RecorderWorker, FirstSessionFileNotWrittenStopsTheRecording)
{
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = running_statuses(10, 1000)});
    ScriptedObsServer server(recording.connection());
    // The safe write's temporary file cannot be made where a folder has its name.
    fs::create_directories(day_folder(recordings) / "cours.session.json.tmp");
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events = recorder_events_until_end(recorder->events, 15s);
    ASSERT_EQ(event_outline(events).size(), 4u);
    const std::string failure = std::get<RecorderEvent::Failed>(events.back().value).text;
    EXPECT_EQ(failure, "Écriture de " + session_file("cours").string() +
                           ": " + os_error_text(EISDIR) + " L'enregistrement a été arrêté ; la vidéo déjà "
                           "enregistrée est dans " +
                           day_folder(recordings).string() + ".");
    EXPECT_EQ(recording.requests().back(), "StopRecord");
    EXPECT_FALSE(find_obs_process(obs_exe));
}

TEST_F(RecorderWorker, StopFailuresInterruptTheSession)
{
    struct Case {
        std::string name;
        RecordingScript script;
        bool block_session_file; // the session file cannot be rewritten during the recording
        std::string failure;
    };
    std::vector<Case> cases = {
        {"stop refused", RecordingScript{.statuses = running_statuses(100, 1000), .stop_refusal = 501}, false,
         "L'arrêt de l'enregistrement a échoué : OBS a refusé « StopRecord » (code 501) : sans précision"},
        // The markers then go into the markers file alone.
        {"session file not written at the stop", RecordingScript{.statuses = running_statuses(100, 1000)}, true,
         "Écriture de " + session_file("cours").string() + ": " + os_error_text(EISDIR) + " Les repères sont dans " +
             (day_folder(recordings) / "cours.reperes.csv").string() + "."},
    };
    for (Case& c : cases) {
        ScriptedRecording recording(fake_obs_root(obs_exe), c.script);
        ScriptedObsServer server(recording.connection());
        recorder.reset();
        spawn(server.port());
        send(RecorderCommand{RecorderCommand::Start{request("cours")}});
        std::vector<RecorderEvent> events;
        ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events)) << c.name;
        if (c.block_session_file)
            fs::create_directories(session_file("cours").string() + ".tmp");
        send(RecorderCommand{RecorderCommand::MarkerMoment{}}); // its rewrite may fail: the recording goes on
        ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::MarkerAdded>(recorder->events, 10s, events)) << c.name;
        send(RecorderCommand{RecorderCommand::Stop{}});
        std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 15s);
        events.insert(events.end(), rest.begin(), rest.end());
        Outline outline = event_outline(events);
        std::erase(outline, "Status");
        ASSERT_GE(outline.size(), 3u) << c.name;
        EXPECT_EQ(Outline(outline.end() - 3, outline.end()),
                  (Outline{"MarkerAdded 1 moment", "Stopping", "Failed " + c.failure}))
            << c.name;
        auto record = read_session_file(session_file("cours"));
        ASSERT_TRUE(record) << c.name;
        // The refused stop is recorded as interrupted; the unwritable file keeps
        // what it last held.
        EXPECT_EQ(record->state, c.block_session_file ? SessionState::Recording : SessionState::Interrupted)
            << c.name;
        EXPECT_EQ(fs::exists(day_folder(recordings) / "cours.reperes.csv"), c.block_session_file) << c.name;
        EXPECT_FALSE(find_obs_process(obs_exe)) << c.name;
        EXPECT_TRUE(finish_recorder(*recorder, 5s));
        fs::remove_all(day_folder(recordings));
    }
}

// Three inactive ticks in a row end the recording and close OBS; one or two
// only count.
TEST_F(RecorderWorker, OBSStoppingByItselfEndsTheRecordingAndClosesOBS)
{
    std::vector<StatusAnswer> statuses = {StatusAnswer{.duration_ms = 1000}, inactive(), inactive(),
                                          StatusAnswer{.duration_ms = 2000}, inactive(), inactive(), inactive()};
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(recording.connection());
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events = recorder_events_until_end(recorder->events, 15s);
    int statuses_sent = 0;
    for (const RecorderEvent& event : events)
        statuses_sent += is<RecorderEvent::Status>(event);
    EXPECT_EQ(statuses_sent, 3); // the start's, and the two active ticks
    EXPECT_EQ(event_outline(events).back(),
              "Failed OBS a arrêté l'enregistrement de lui-même. Vérifiez le fichier de la session.");
    auto record = read_session_file(session_file("cours"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Interrupted);
    EXPECT_EQ(record->file, std::nullopt);
    EXPECT_FALSE(find_obs_process(obs_exe)) << "OBS left running after it stopped recording";
}

// One status request that goes unanswered does not abandon a live recording:
// the worker reconnects and, OBS still recording, goes on.
TEST_F(RecorderWorker, StatusTimeOutReconnectsAndTheRecordingGoesOn)
{
    std::vector<StatusAnswer> statuses = running_statuses(3, 1000);
    statuses.push_back(StatusAnswer{.answer = false});
    for (const StatusAnswer& status : running_statuses(100, 1000))
        statuses.push_back(StatusAnswer{.duration_ms = 5000 + status.duration_ms, .bytes = 5000 + status.bytes});
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(std::vector<obs_script::Script>{recording.connection(), recording.connection()});
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events;
    while (auto status = wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events))
        if (status->status.elapsed > 5000ms)
            break;
    ASSERT_TRUE(is<RecorderEvent::Status>(events.back())) << describe_recorder_event(events.back());
    send(RecorderCommand{RecorderCommand::Stop{}});
    EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 15s)), (Outline{"Stopping", "Finished"}));
    auto record = read_session_file(session_file("cours"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_TRUE(server.finish(5s).problems.empty());
}

// When the reconnection fails too, the session is interrupted and OBS, which
// may still record, is left alone.
TEST_F(RecorderWorker, StatusFailureWithoutReconnectionInterruptsTheSession)
{
    std::vector<StatusAnswer> statuses = running_statuses(2, 1000);
    statuses.push_back(StatusAnswer{.answer = false});
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(std::vector<obs_script::Script>{recording.connection(), {obs_script::Drop{}}});
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 15s)).back(),
              "Failed La connexion avec OBS s'est interrompue. L'enregistrement continue peut-être dans OBS.");
    auto record = read_session_file(session_file("cours"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Interrupted);
    EXPECT_TRUE(find_obs_process(obs_exe)) << "OBS may still be recording: it must not be closed";
}

// OBS killed during the recording: the failed status request ends it at
// once, without waiting for a reconnection that cannot come.
TEST_F(RecorderWorker, OBSGoneDuringTheRecordingEndsItAtOnce)
{
    std::vector<StatusAnswer> statuses = running_statuses(2, 1000);
    statuses.push_back(StatusAnswer{.answer = false});
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(recording.connection());
    RecorderOptions options = fast_options(server.port());
    options.limits.connect_at_resume = 30s;
    recorder.emplace(spawn_recorder(RepaintHandle(), options));
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    std::optional<ProcessId> obs = find_obs_process(obs_exe);
    ASSERT_TRUE(obs);
    ASSERT_EQ(kill(static_cast<pid_t>(*obs), SIGKILL), 0);

    const auto killed = std::chrono::steady_clock::now();
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 15s);
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 5s);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(describe_recorder_event(rest.back()),
              "Failed OBS s'est fermé pendant l'enregistrement. La vidéo enregistrée jusque-là est dans " +
                  day_folder(recordings).string() + ".");
    auto record = read_session_file(session_file("cours"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Interrupted);
}

// A disk full to the last byte: a marker pressed meanwhile is announced and
// kept until the session file can take it; when OBS then stops by itself,
// the text names the full disk and lists the markers no file could take.
TEST_F(RecorderWorker, FullDiskIsNamedAndNoAnnouncedMarkerIsLostSilently)
{
    // Far below the 1 GB of the low-disk rule.
    auto disk = SmallDisk::mount(recordings, 1024 * 1024);
    if (!disk)
        GTEST_SKIP() << disk.error();
    std::vector<StatusAnswer> statuses = running_statuses(40, 1000);
    statuses.push_back(inactive());
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(recording.connection());
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));

    disk->fill();
    send(RecorderCommand{RecorderCommand::MarkerMoment{}});
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::MarkerAdded>(recorder->events, 5s, events));
    EXPECT_FALSE(fs::exists(session_file("cours").string() + ".tmp")) << "a failed write left its temporary file";
    EXPECT_TRUE(read_session_file(session_file("cours"))->markers.empty());
    // Room again: the next tick writes the marker.
    disk->release();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (read_session_file(session_file("cours"))->markers.empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const std::vector<Marker> first = read_session_file(session_file("cours"))->markers;
    ASSERT_EQ(first.size(), 1u);

    disk->fill();
    send(RecorderCommand{RecorderCommand::MarkerGuest{}});
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 15s);
    ASSERT_FALSE(rest.empty());
    auto guest = std::find_if(rest.begin(), rest.end(),
                              [](const RecorderEvent& event) { return is<RecorderEvent::MarkerAdded>(event); });
    ASSERT_NE(guest, rest.end());
    const Marker second{static_cast<uint64_t>(get_if<RecorderEvent::MarkerAdded>(*guest)->elapsed.count()),
                        MarkerKind::Guest};
    EXPECT_EQ(describe_recorder_event(rest.back()),
              "Failed OBS a arrêté l'enregistrement de lui-même. Le disque est plein : libérez de la place sur le "
              "disque du dossier " +
                  day_folder(recordings).string() + ". Écriture de " + session_file("cours").string() + ": " +
                  os_error_text(ENOSPC) + " Les repères n'ont pas pu être enregistrés : Nouvel intervenant à " +
                  marker_time_text(second.at_ms) + ".");
    // The file keeps what it last held: the first marker.
    EXPECT_EQ(read_session_file(session_file("cours"))->markers, first);
    EXPECT_FALSE(fs::exists(session_file("cours").string() + ".tmp"));
}

// Closing the window during a recording: the worker stops OBS's recording and
// finishes the session before it ends, and finish_recorder waits for that.
TEST_F(RecorderWorker, WindowClosedDuringTheRecordingFinishesTheSession)
{
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = running_statuses(100, 1000)});
    ScriptedObsServer server(recording.connection());
    spawn(server.port());
    send(RecorderCommand{RecorderCommand::Start{request("cours")}});
    std::vector<RecorderEvent> events;
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    recorder->events.close(); // the window is gone: later events go nowhere
    EXPECT_TRUE(finish_recorder(*recorder, recorder_exit_bound(fast_options(0).limits)));
    auto record = read_session_file(session_file("cours"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    EXPECT_EQ(recording.requests().back(), "StopRecord");
    EXPECT_FALSE(find_obs_process(obs_exe));
}
