/*
 * Feeds RecorderEvent values through the driver's event channel and checks what the app makes of
 * them in one frame. The areas covered are the shown status and warnings, beeps for new health
 * warnings, input levels held and decaying over time, the sound test's verdict, marker flashes,
 * and the recording state's path from Starting through Stopping to Finished, or back to Idle on
 * failure. All events sent before a frame are handled in that frame, in the order they were sent.
 * Several tests rely on this by queuing a whole sequence and then running a single frame.
 */
#include "app/app.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A level reading that the tests expect to be ignored, as if no level had come for that source.
constexpr float nan_db = std::numeric_limits<float>::quiet_NaN();

// Gives every status a fixed elapsed time of 42 s and 1000 bytes, so a test can tell whether a
// later event overwrote those fields.
RecordingStatus status_with(std::vector<HealthWarning> warnings, InputLevels levels = {})
{
    RecordingStatus status;
    status.warnings = std::move(warnings);
    status.levels = levels;
    status.elapsed = 42s;
    status.bytes = 1000;
    return status;
}

class RecordingEvents : public testing::Test {
protected:
    // Starts the app once per test; app refers to the App that the driver returned.
    void SetUp() override { app = &d.start(); }

    // ASSERT only returns from this helper, so the calling test keeps going after a failed send.
    void send(RecorderEvent event) { ASSERT_TRUE(d.events->send(std::move(event))); }
    void status(std::vector<HealthWarning> warnings, InputLevels levels = {})
    {
        send(RecorderEvent{RecorderEvent::Status{status_with(std::move(warnings), levels)}});
    }
    void levels(InputLevels levels) { send(RecorderEvent{RecorderEvent::Levels{levels}}); }

    // Returns the status of a Running state and flags a failure otherwise. In that case a static
    // default status is returned, so callers can still compare without dereferencing null.
    const RecordingStatus& shown() const
    {
        const auto* running = get_if<RecState::Running>(app->rec_state);
        EXPECT_TRUE(running);
        static const RecordingStatus none;
        return running ? running->status : none;
    }

    AppDriver d;
    App* app = nullptr;
};

} // namespace

TEST_F(RecordingEvents, ANewProblemBeepsOnceAndTheMeetingsSilenceNever)
{
    using enum HealthWarning;
    struct Step {
        std::vector<HealthWarning> warnings;
        int beeps_after;
    };
    // beeps_after is a running total. It rises only when a status holds a warning the previous
    // status lacked, NoMeetingSound never raises it, and a status with several new warnings still
    // adds just one.
    const std::vector<Step> steps = {
        {{NoMeetingSound}, 0}, // never beeps
        {{MicSilent}, 1},
        {{MicSilent}, 1},         // still the same problem
        {{MicSilent, LowDisk}, 2}, // one more
        {{NoMeetingSound, FileNotGrowing, LowDisk}, 3},
        {{}, 3},
        {{MicSilent, FileNotGrowing}, 4}, // two new ones, one beep
    };
    for (const Step& step : steps) {
        status(step.warnings);
        d.frame();
        EXPECT_EQ(d.beeps, step.beeps_after);
        EXPECT_EQ(shown().warnings, step.warnings);
    }
    // Several statuses in one frame are judged one after the other.
    status({MicSilent});
    status({});
    status({MicSilent});
    d.frame();
    EXPECT_EQ(d.beeps, 5);
}

TEST_F(RecordingEvents, HeldLevelsFallBackNinetyDecibelsASecondAtMost)
{
    status({}, InputLevels{-10.0f, std::nullopt, -20.0f});
    d.frame();
    EXPECT_EQ(shown().levels, (InputLevels{-10.0f, std::nullopt, -20.0f}));
    EXPECT_EQ(shown().elapsed, 42s);

    // Half a second at 90 dB per second lets a hold fall by at most 45 dB.
    d.advance(500ms);
    levels(InputLevels{-60.0f, -30.0f, -5.0f});
    d.frame();
    EXPECT_EQ(app->level_holds, (LevelTriple{-55.0f, -30.0f, -5.0f})); // -10 - 45; a first level; louder
    EXPECT_EQ(shown().levels, (InputLevels{-55.0f, -30.0f, -5.0f}));
    EXPECT_EQ(shown().elapsed, 42s); // a Levels event changes the levels only

    // A long pause counts as one second; a missing or NaN level lets the hold fall.
    d.advance(3s);
    status({}, InputLevels{std::nullopt, nan_db, -200.0f});
    d.frame();
    EXPECT_EQ(app->level_holds, (LevelTriple{-145.0f, -120.0f, -95.0f}));
    EXPECT_EQ(shown().levels, (InputLevels{-145.0f, -120.0f, -95.0f}));
}

TEST_F(RecordingEvents, LevelsOutsideARecordingAreHeldButNothingRuns)
{
    levels(InputLevels{-12.0f, std::nullopt, std::nullopt});
    d.frame();
    // Levels that arrive with no recording leave the state Idle, yet the first source's -12 is
    // still held.
    EXPECT_TRUE(is<RecState::Idle>(app->rec_state));
    EXPECT_EQ(app->level_holds[0], -12.0f);
}

// Each case queues Status and Levels events alternately, then a warning, Stopping and Finished,
// and one frame must handle them all. The sound test must end with its verdict and its file, the
// state must be Idle, and there must be no notice, no analysis job and no close request.
TEST(RecordingEventsSoundTest, EachSourceIsJudgedByItsPeak)
{
    struct Case {
        std::string name;
        std::vector<InputLevels> heard; // Status, Levels, Status... in turn
        bool mic;
        bool meeting;
    };
    // A source counts as heard only when its loudest reading is above -45 dB; exactly -45 is not
    // enough. NaN readings are skipped, so a case made only of NaN hears nothing.
    const std::vector<Case> cases = {
        {"microphone and application sound",
         {{std::nullopt, -30.0f, -60.0f}, {std::nullopt, -70.0f, -44.0f}},
         true,
         true},
        {"exactly -45 dB is not heard", {{-45.0f, -45.0f, -45.0f}}, false, false},
        {"just above", {{-44.9f, -44.9f, std::nullopt}}, true, true},
        {"nothing at all", {{}}, false, false},
        {"NaN is ignored", {{-20.0f, -20.0f, std::nullopt}, {nan_db, nan_db, nan_db}}, true, true},
        {"NaN alone is nothing", {{nan_db, nan_db, nan_db}}, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        AppDriver t;
        App& test_app = t.start();
        test_app.sound_test.running = true;
        // A running sound test in the Starting state, as when the test recording has just been
        // launched.
        test_app.rec_state.value = RecState::Starting{"Démarrage…"};
        for (size_t i = 0; i < row.heard.size(); ++i) {
            if (i % 2 == 0)
                ASSERT_TRUE(t.events->send(RecorderEvent{RecorderEvent::Status{status_with({}, row.heard[i])}}));
            else
                ASSERT_TRUE(t.events->send(RecorderEvent{RecorderEvent::Levels{row.heard[i]}}));
        }
        // A warning during a sound test must leave no notice, as the check on notices below shows.
        ASSERT_TRUE(t.events->send(RecorderEvent{RecorderEvent::Warning{"Attention"}}));
        ASSERT_TRUE(t.events->send(RecorderEvent{RecorderEvent::Stopping{}}));
        ASSERT_TRUE(t.events->send(RecorderEvent{RecorderEvent::Finished{"/tmp/test/test.mp4"}}));
        FrameIo io = t.frame();
        EXPECT_EQ(test_app.sound_test.mic_heard, row.mic);
        EXPECT_EQ(test_app.sound_test.meeting_heard, row.meeting);
        EXPECT_FALSE(test_app.sound_test.running);
        EXPECT_TRUE(is<RecState::Idle>(test_app.rec_state));
        EXPECT_EQ(test_app.sound_test.file, std::filesystem::path("/tmp/test/test.mp4"));
        EXPECT_TRUE(test_app.notices.empty());
        EXPECT_FALSE(test_app.analysis_job.running());
        EXPECT_FALSE(io.close_now);
    }
}

TEST_F(RecordingEvents, MarkersAreConfirmedWithTheirNumberAndTime)
{
    // 3725 s is 1 h 2 min 5 s, hence 01:02:05.
    send(RecorderEvent{RecorderEvent::MarkerAdded{3725s, 3, MarkerKind::Moment}});
    d.frame();
    ASSERT_TRUE(app->flash);
    EXPECT_EQ(app->flash->text, "Moment important n° 3 marqué à 01:02:05");
    EXPECT_EQ(app->flash->at, d.clock);

    d.advance(1s);
    // 360,000,999 ms is 100 h and 999 ms. The hours are not wrapped past 99 and the milliseconds
    // are dropped, giving 100:00:00.
    send(RecorderEvent{RecorderEvent::MarkerAdded{std::chrono::milliseconds(360'000'999), 12, MarkerKind::Guest}});
    d.frame();
    EXPECT_EQ(app->flash->text, "Nouvel intervenant n° 12 noté à 100:00:00");
    EXPECT_EQ(app->flash->at, d.clock);
}

TEST_F(RecordingEvents, ARecordingGoesFromStartToFinishedAndKeepsItsVideo)
{
    // Transcription after recording is asked for, but without its tools no analysis job may start
    // when the recording finishes.
    app->config.transcrire_apres_enregistrement = true; // the tools are not installed
    app->rec_state.value = RecState::Starting{"Démarrage…"};
    // This old analysis error must be cleared once the recording finishes.
    app->analysis_job.error = "une ancienne erreur";
    // Progress replaces the Starting text, and a Warning is kept as a notice.
    send(RecorderEvent{RecorderEvent::Progress{"Lancement d'OBS…"}});
    send(RecorderEvent{RecorderEvent::Warning{"Le micro choisi est absent."}});
    d.frame();
    ASSERT_TRUE(is<RecState::Starting>(app->rec_state));
    EXPECT_EQ(get_if<RecState::Starting>(app->rec_state)->text, "Lancement d'OBS…");
    EXPECT_EQ(app->notices, std::vector<std::string>{"Le micro choisi est absent."});

    status({});
    send(RecorderEvent{RecorderEvent::Stopping{}});
    d.frame();
    EXPECT_TRUE(is<RecState::Stopping>(app->rec_state));

    send(RecorderEvent{RecorderEvent::Finished{"/v/2025-03-14/Cours.mp4"}});
    FrameIo io = d.frame();
    ASSERT_TRUE(is<RecState::Finished>(app->rec_state));
    EXPECT_EQ(get_if<RecState::Finished>(app->rec_state)->video, "/v/2025-03-14/Cours.mp4");
    // Notices are cleared on Finished, whereas a Failed end keeps them, as a later test checks.
    EXPECT_TRUE(app->notices.empty());
    EXPECT_FALSE(app->analysis_job.error);
    EXPECT_FALSE(app->analysis_job.running()); // no transcription without its tools
    EXPECT_FALSE(io.close_now);
}

TEST_F(RecordingEvents, AJobStillHeldAtTheEndIsToldToStopBeforeItsRecordGoes)
{
    // The test keeps its own cancel flag so it can see, after the job is dropped, that Finished
    // raised it first.
    CancelFlag cancel;
    auto [tx, rx] = make_channel<AnalysisEvent>();
    app->analysis_job.handle = JobHandle<AnalysisEvent>{std::move(rx), cancel, WorkerThread{}};
    send(RecorderEvent{RecorderEvent::Finished{"/v/a.mp4"}});
    d.frame();
    EXPECT_TRUE(cancel.is_raised());
    EXPECT_FALSE(app->analysis_job.running());
}

TEST_F(RecordingEvents, AFailureReturnsToIdleWithItsTextAndKeepsTheNotices)
{
    app->sound_test.running = true;
    send(RecorderEvent{RecorderEvent::Warning{"Avertissement"}});
    send(RecorderEvent{RecorderEvent::Failed{"OBS ne répond pas."}});
    FrameIo io = d.frame();
    EXPECT_TRUE(is<RecState::Idle>(app->rec_state));
    EXPECT_FALSE(app->sound_test.running);
    EXPECT_EQ(app->banner, "OBS ne répond pas.");
    EXPECT_EQ(app->notices, std::vector<std::string>{"Avertissement"});
    EXPECT_FALSE(io.close_now);
}

TEST_F(RecordingEvents, APendingCloseIsCarriedOutAtTheEnd)
{
    // However the recording ends, a close that was waiting for the stop must make that frame's
    // FrameIo ask to close.
    for (const RecorderEvent& end : {RecorderEvent{RecorderEvent::Finished{"/v/a.mp4"}},
                                     RecorderEvent{RecorderEvent::Failed{"Échec"}}}) {
        app->questions.close_after_stop = true;
        app->rec_state.value = RecState::Stopping{};
        send(end);
        EXPECT_TRUE(d.frame().close_now);
    }
}

TEST_F(RecordingEvents, AWorkerThatIsGoneLeavesTheLastState)
{
    status({HealthWarning::MicSilent});
    // Drops the test's sending end of the channel. The frames that follow must keep the Running
    // state the last status set, not treat the lost channel as an end.
    d.events.reset();
    d.frame();
    d.frame();
    EXPECT_TRUE(is<RecState::Running>(app->rec_state));
}
