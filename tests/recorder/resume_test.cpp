// The resume road against a stand-in OBS (see recorder_test.cpp).
#include "recorder/resume.h"

#include "obs/obs_instance.h"
#include "obs/obs_settings.h"
#include "platform/os_error.h"
#include "support/recorder_events.h"
#include "support/scoped_env.h"
#include "support/scripted_recording.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Outline = std::vector<std::string>;

namespace {

const std::string resuming = "Progress Reprise de l'enregistrement en cours…";

SessionRecord recording_session(const std::string& name, const std::string& started_at, const std::string& quality)
{
    return SessionRecord{.name = name,
                         .quality = quality,
                         .visio = "teams-nouveau",
                         .started_at = started_at,
                         .state = SessionState::Recording,
                         .file = std::nullopt,
                         .warnings = {"Une remarque du début."},
                         .markers = {}};
}

class RecorderResume : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DISPLAY is removed from the environment so that no test run inherits the caller's
        // display setting.
        env.unset("DISPLAY");
        env.set("MORVELA_FAKE_OBS_LIFE_MS", "30000");
        // Each fixture works on its own copy of the OBS executable inside a temporary folder, so
        // the process checks and config writes never touch another run.
        obs_exe = make_fake_obs_copy(folder.path() / "obs");
        recordings = folder.path() / "Enregistrements";
        older = recordings / "2025-03-14";
        newer = recordings / "2025-03-14 (bis)";
        // Around a daylight-saving change the text order lies: 09:40+02:00 is
        // earlier than 09:10+01:00. The newest by its instant is resumed.
        ASSERT_TRUE(write_session_file(older, recording_session("autre", "2025-03-14T09:40:00+02:00", "haute")));
        ASSERT_TRUE(write_session_file(newer, recording_session("cours", "2025-03-14T09:10:00+01:00", "haute")));
        // The websocket config holds the port and control password that the recorder reads from
        // OBS's settings; the FailuresLeaveTheSessionAsItWas test removes it to reach the
        // "password not found" failure.
        ASSERT_TRUE(write_obs_file(obs_settings_dir(fake_obs_root(obs_exe)) / "plugin_config" / "obs-websocket" /
                                       "config.json",
                                   ws_config_json(4455, "abcdefghijklmnopqrstuvwx")));
    }

    // A recorder is finished only if a test spawned one, and OBS is then closed whatever state it
    // is in; the close result is ignored because some tests expect OBS to be gone already.
    void TearDown() override
    {
        if (recorder) {
            EXPECT_TRUE(finish_recorder(*recorder, 20s));
        }
        (void)close_obs(obs_exe, 2s);
    }

    // The recorder is spawned against the given websocket port and the Resume command is sent at
    // once. emplace replaces any earlier handle, so a loop must finish the previous recorder
    // before calling this again.
    RecorderHandle& resume(uint16_t port, const fs::path& exe, const fs::path& dir)
    {
        recorder.emplace(spawn_recorder(RepaintHandle(), fast_options(port)));
        EXPECT_TRUE(recorder->commands.send(RecorderCommand{RecorderCommand::Resume{exe, dir}}));
        return *recorder;
    }

    ScopedEnv env;
    TempFolder folder;
    fs::path obs_exe;
    fs::path recordings;
    fs::path older;
    fs::path newer;
    // Empty until resume() is called; TearDown uses this to know whether a recorder needs
    // finishing.
    std::optional<RecorderHandle> recorder;
};

} // namespace

// The result is the larger of the clock time since started_at and OBS's own count. Now is 10 s
// after 09:00:00Z. In the first case the start is 09:00:00.250Z, so the clock gives 9750 ms, which
// beats OBS's 8000. In the third case the clock gives only 5000 ms, so OBS's 8000 wins. A start in
// the future or an unparsable start also falls back to OBS's time.
TEST(VideoTimeAtResume, TheClockSinceTheStartUnlessOBSIsFurther)
{
    // 2025-03-14T09:00:10Z
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1741942810));
    struct Case {
        std::string started_at;
        milliseconds obs_time;
        milliseconds expected;
    };
    const std::vector<Case> cases = {
        {"2025-03-14T10:00:00.250+01:00", 8000ms, 9750ms}, // OBS lags 1.75 s behind its video
        {"2025-03-14T09:00:00Z", 10000ms, 10000ms},
        {"2025-03-14T09:00:05Z", 8000ms, 8000ms},            // the clock went back meanwhile
        {"2025-03-14T09:00:20Z", 8000ms, 8000ms},            // a start in the future
        {"14/03/2025 09:00", 8000ms, 8000ms},                // unreadable
    };
    for (const Case& c : cases)
        EXPECT_EQ(video_time_at_resume(c.started_at, c.obs_time, now), c.expected) << c.started_at;
}

TEST_F(RecorderResume, StillRecordingIsTakenOverWithOBSsTime)
{
    // OBS reports an hour of recording; its video started an hour and a
    // minute ago by the clock (OBS lagged a minute behind it).
    const auto started = std::chrono::system_clock::now() - 61min;
    // The start is written as UTC seconds with a Z suffix, the same text form that
    // video_time_at_resume parses.
    char started_at[32];
    const std::time_t started_seconds = std::chrono::system_clock::to_time_t(started);
    std::tm utc{};
    gmtime_r(&started_seconds, &utc);
    std::strftime(started_at, sizeof started_at, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // This overwrites the "cours" session from SetUp so that its start is 61 min before now rather
    // than a fixed past time.
    ASSERT_TRUE(write_session_file(newer, recording_session("cours", started_at, "haute")));

    std::vector<StatusAnswer> statuses;
    // Each of the 200 scripted answers adds 500 ms and 1000 bytes, so OBS's reported count keeps
    // moving while the test runs.
    for (int i = 0; i < 200; ++i)
        statuses.push_back(StatusAnswer{.duration_ms = 3'600'000 + i * 500, .bytes = 900'000'000u + i * 1000u});
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = statuses});
    ScriptedObsServer server(recording.connection());
    resume(server.port(), obs_exe, recordings);

    std::vector<RecorderEvent> events;
    auto first = wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events);
    ASSERT_TRUE(first);
    // The first status carries OBS's own duration and size unchanged; the clock-based time is used
    // only for markers.
    EXPECT_EQ(first->status,
              (RecordingStatus{.warnings = {}, .levels = {}, .elapsed = 3'600'000ms, .bytes = 900'000'000}));
    ASSERT_TRUE(wait_for_recorder_event<RecorderEvent::Status>(recorder->events, 10s, events));
    recorder->commands.send(RecorderCommand{RecorderCommand::MarkerGuest{}});
    recorder->commands.send(RecorderCommand{RecorderCommand::Stop{}});
    std::vector<RecorderEvent> rest = recorder_events_until_end(recorder->events, 15s);
    events.insert(events.end(), rest.begin(), rest.end());
    Outline outline = event_outline(events);
    // Status events are dropped because how many arrive depends on timing.
    std::erase(outline, "Status");
    EXPECT_EQ(outline, (Outline{resuming, "MarkerAdded 1 guest", "Stopping", "Finished"}))
        << "the resume notice is never sent as a Warning";

    auto record = read_session_file(newer / "cours.session.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    // The resume notice is added after the warnings already in the file and is never sent as a
    // Warning event.
    EXPECT_EQ(record->warnings, (std::vector<std::string>{"Une remarque du début.", resume_notice}));
    ASSERT_EQ(record->markers.size(), 1u);
    // The video's time by the clock: more than OBS's count.
    EXPECT_GE(record->markers[0].at_ms, 3'660'000u);
    EXPECT_LT(record->markers[0].at_ms, 3'680'000u);
    EXPECT_EQ(fs::path(recording.record_directory()), fs::path()); // the folder is not set again
    EXPECT_EQ(read_session_file(older / "autre.session.json")->state, SessionState::Recording);
    EXPECT_FALSE(find_obs_process(obs_exe));
}

TEST_F(RecorderResume, OBSNoLongerRecordingInterruptsTheSessionAndClosesOBS)
{
    // OBS is started first so the test can check that the recorder closes it after finding that
    // recording has stopped.
    ASSERT_TRUE(launch_obs(obs_exe, "Vardelis-haute", "Vardelis"));
    ScriptedRecording recording(fake_obs_root(obs_exe), RecordingScript{.statuses = {StatusAnswer{.active = false}}});
    ScriptedObsServer server(recording.connection());
    resume(server.port(), obs_exe, recordings);
    EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 15s)),
              (Outline{resuming, "Failed La séance « cours » s'est arrêtée pendant que le logiciel était "
                                 "fermé. Son fichier est dans " + newer.string() + "."}));
    EXPECT_EQ(read_session_file(newer / "cours.session.json")->state, SessionState::Interrupted);
    EXPECT_EQ(read_session_file(older / "autre.session.json")->state, SessionState::Recording);
    EXPECT_FALSE(find_obs_process(obs_exe));
}

TEST_F(RecorderResume, FailuresLeaveTheSessionAsItWas)
{
    // This folder is never created, so it holds no session to resume.
    const fs::path empty = folder.path() / "vide";
    TempFolder no_password;
    // This copy's settings folder gets no websocket config, so no control password can be found.
    const fs::path bare_exe = make_fake_obs_copy(no_password.path() / "obs");
    struct Case {
        fs::path exe;
        fs::path dir;
        Outline outline;
    };
    const std::vector<Case> cases = {
        {"/obs64", recordings, {"Failed Dossier d'OBS inattendu."}},
        {obs_exe, empty, {"Failed Aucune séance interrompue à reprendre."}},
        {bare_exe, recordings, {"Failed Mot de passe de pilotage d'OBS introuvable."}},
        // Nothing listens: the refused connection is retried for the limit.
        {obs_exe, recordings, {resuming, "Failed Connexion à OBS impossible : " + os_error_text(ECONNREFUSED)}},
    };
    for (const Case& c : cases) {
        // free_local_port gives a port with no listener, so a case that gets as far as connecting
        // meets a refused connection.
        resume(free_local_port(), c.exe, c.dir);
        EXPECT_EQ(event_outline(recorder_events_until_end(recorder->events, 10s)), c.outline) << c.exe << " " << c.dir;
        EXPECT_TRUE(finish_recorder(*recorder, 5s));
    }
    // After all four failures the session file equals the one SetUp wrote, state and warnings
    // included.
    EXPECT_EQ(read_session_file(newer / "cours.session.json"),
              recording_session("cours", "2025-03-14T09:10:00+01:00", "haute"));
}
