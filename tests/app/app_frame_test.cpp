/*
 * Drives the App frame by frame through AppDriver: each test sets `rec_state` directly or sends
 * RecorderEvents, then calls `d.frame()` (with `true` for a close request from the window) and
 * checks the returned FrameIo, the `questions` flags, the commands taken from the driver and the
 * hotkey listeners. `d.start()` comes before any change to `app`, and an event sent before a frame
 * is handled by that frame, so the order of sends and frames in each test decides which state each
 * frame sees. Some steps take an extra frame because a window drawn in one frame only shows in the
 * next.
 */
#include "app/app.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Only `elapsed` is set; every other status field keeps its default, which is all the title and
// the Running state need.
RecordingStatus status_at(std::chrono::milliseconds elapsed)
{
    RecordingStatus status;
    status.elapsed = elapsed;
    return status;
}

RecState running(std::chrono::milliseconds elapsed = 0ms)
{
    return RecState{RecState::Running{status_at(elapsed)}};
}

struct StateCase {
    std::string name;
    RecState state;
};

// One entry per recording state, in a fixed order that `CloseRequestsInEachRecordingState` relies
// on: its `expected` rows are matched by index, so a state added or moved here must be added or
// moved there too.
std::vector<StateCase> every_state()
{
    return {
        {"Idle", RecState{RecState::Idle{}}},
        {"Starting", RecState{RecState::Starting{"Démarrage…"}}},
        {"Running", running()},
        {"Stopping", RecState{RecState::Stopping{}}},
        {"Finished", RecState{RecState::Finished{"/v/a.mp4"}}},
    };
}

// Counts the commands whose alternative is `Variant`, so a test can check how many markers or
// stops were sent without depending on their order among the other commands.
template <typename Variant>
size_t count_sent(const std::vector<RecorderCommand>& commands)
{
    size_t n = 0;
    for (const RecorderCommand& command : commands)
        n += is<Variant>(command) ? 1 : 0;
    return n;
}

// The ASSERT only leaves this helper, not the calling test, but its failure is still recorded, so
// a refused send is never silent.
void send(AppDriver& d, RecorderEvent event)
{
    ASSERT_TRUE(d.events->send(std::move(event)));
}

} // namespace

TEST(AppFrame, CloseRequestsInEachRecordingState)
{
    struct Expected {
        bool cancelled;
        bool dialog;
        bool close_after_stop;
    };
    // Row i goes with `every_state()[i]`: only Starting, Running and Stopping hold the close, and
    // only Running opens a question; Starting and Stopping instead mark the window to close once
    // the worker is done.
    const std::vector<Expected> expected = {
        {false, false, false}, // Idle: the window closes
        {true, false, true},   // Starting: closes by itself once the worker is done
        {true, true, false},   // Running: asks first
        {true, false, true},   // Stopping
        {false, false, false}, // Finished
    };
    const std::vector<StateCase> states = every_state();
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(states[i].name);
        AppDriver d;
        App& app = d.start();
        app.rec_state = states[i].state;
        FrameIo io = d.frame(true);
        EXPECT_EQ(io.cancel_close, expected[i].cancelled);
        EXPECT_EQ(app.questions.close, expected[i].dialog);
        EXPECT_EQ(app.questions.close_after_stop, expected[i].close_after_stop);
        EXPECT_FALSE(io.close_now);
        EXPECT_TRUE(d.take_commands().empty()); // nothing is stopped without an answer

        // Once a close is pending, a second request goes through at once.
        app.questions.close_after_stop = true;
        EXPECT_FALSE(d.frame(true).cancel_close);
    }
}

TEST(AppFrame, TitlesAndRepaintDelaysFollowTheRecording)
{
    struct Case {
        std::string name;
        RecState state;
        std::string title;
        std::chrono::milliseconds repaint;
    };
    // The elapsed time is cut, not rounded: 5999 ms shows 00:00:05. Hours are not wrapped at 24 or
    // 100, so 100 h shows 100:00:00, and 3725 s is 1 h, 2 min, 5 s, shown as 01:02:05.
    const std::vector<Case> cases = {
        {"idle", RecState{RecState::Idle{}}, "Morvela", 2000ms},
        {"starting", RecState{RecState::Starting{"Démarrage…"}}, "Morvela — un instant…", 250ms},
        {"running 5 s", running(5999ms), "● Enregistrement en cours 00:00:05 — Morvela", 250ms},
        {"running 100 h", running(100h), "● Enregistrement en cours 100:00:00 — Morvela", 250ms},
        {"running 1 h 2 min 5 s", running(3725s), "● Enregistrement en cours 01:02:05 — Morvela", 250ms},
        {"stopping", RecState{RecState::Stopping{}}, "Morvela — un instant…", 250ms},
        {"finished", RecState{RecState::Finished{"/v/a.mp4"}}, "Morvela", 2000ms},
    };
    // One driver serves every row: each row assigns its state and reads the next frame, so no row
    // depends on what the one before it left.
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64"; // no OBS would start its installation
    App& app = d.start();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        app.rec_state = row.state;
        FrameIo io = d.frame();
        EXPECT_EQ(io.title, row.title);
        EXPECT_EQ(io.repaint_after, row.repaint);
    }
}

TEST(AppFrame, RunningWorkKeepsFramesComing)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64"; // no OBS would start its installation
    App& app = d.start();
    CancelFlag cancel;
    auto [tx, rx] = make_channel<AnalysisEvent>();
    // The handle has a default WorkerThread and only stands for work in progress: as long as
    // either job has a handle, frames come every 250 ms instead of every 2000 ms.
    app.analysis_job.handle = JobHandle<AnalysisEvent>{std::move(rx), cancel, WorkerThread{}};
    EXPECT_EQ(d.frame().repaint_after, 250ms);
    app.analysis_job.handle.reset();

    auto [summary_tx, summary_rx] = make_channel<SummaryEvent>();
    app.summary_job.handle = JobHandle<SummaryEvent>{std::move(summary_rx), cancel, WorkerThread{}};
    EXPECT_EQ(d.frame().repaint_after, 250ms);
    app.summary_job.handle.reset();

    EXPECT_EQ(d.frame().repaint_after, 2000ms);
}

// What a page asks while drawing is done in the same frame, before the
// downloaded installer looks for what blocks it, and the next frame follows
// at once to show it.
TEST(AppFrame, APagesRequestsRunAfterDrawingBeforeTheReadyInstaller)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64";
    // The config is given before `start()` so that the recordings folder is inside the temporary
    // folder and the recording can start there.
    d.config = default_config();
    d.config->recordings_dir = d.temp.path() / "videos";
    App& app = d.start();
    EXPECT_EQ(d.frame().repaint_after, 2000ms);

    app.update_ui.state.value = UpdateState::Ready{Manifest{}, d.temp.path() / "installateur.exe"};
    app.requests.push_back(StartRecording{}); // as the record page's button pushes it
    // In this single frame the pushed request is taken and the recording starts (one Start
    // command) while the Ready installer is not launched. The requested repaint of 0 ms asks for
    // the next frame at once.
    FrameIo io = d.frame();
    EXPECT_TRUE(app.requests.empty());
    EXPECT_TRUE(is<RecState::Starting>(app.rec_state));
    EXPECT_EQ(count_sent<RecorderCommand::Start>(d.take_commands()), 1u);
    EXPECT_TRUE(d.installers_started.empty()) << "the recording started first";
    EXPECT_FALSE(io.close_now);
    EXPECT_EQ(io.repaint_after, 0ms);
}

TEST(AppFrame, ThePageStaysOnEnregistrerWhileARecordingHoldsOBS)
{
    for (const StateCase& row : every_state()) {
        SCOPED_TRACE(row.name);
        AppDriver d;
        App& app = d.start();
        app.rec_state = row.state;
        app.page = Page::Settings;
        d.frame();
        EXPECT_EQ(app.page, app.rec_state.active() ? Page::Record : Page::Settings);
    }
}

TEST(AppFrame, ClosingDuringARecordingAsksThenStopsAndClosesAtTheEnd)
{
    AppDriver d;
    App& app = d.start();
    // A running sound test must not keep the close question from showing or change the stop that
    // the answer sends.
    app.sound_test.running = true;
    send(d, RecorderEvent{RecorderEvent::Status{status_at(3s)}});
    EXPECT_TRUE(d.frame(true).cancel_close);
    // The frame that cancelled the close only records the question; the dialog is drawn and can be
    // clicked from the next frame.
    d.frame();
    ASSERT_TRUE(d.window_shown("Un enregistrement est en cours"));
    ASSERT_TRUE(d.click("Oui, arrêter et fermer"));
    EXPECT_FALSE(app.questions.close);
    EXPECT_TRUE(app.questions.close_after_stop);
    EXPECT_EQ(count_sent<RecorderCommand::Stop>(d.take_commands()), 1u);

    send(d, RecorderEvent{RecorderEvent::Stopping{}});
    // Stopping alone does not close; only the Finished event, handled in the next frame, sets
    // `close_now` because `close_after_stop` was raised by the answer.
    EXPECT_FALSE(d.frame().close_now);
    send(d, RecorderEvent{RecorderEvent::Finished{"/tmp/test.mp4"}});
    EXPECT_TRUE(d.frame().close_now);
}

// A recording that ends by itself (OBS stops, the disk fills, the automatic
// stop) before its stop or close question is answered takes the question
// with it: no late "yes" stops the next recording or closes the window at
// its end, and the next close request is asked again.
TEST(AppFrame, TheStopAndCloseQuestionsEndWithTheirRecording)
{
    struct Case {
        std::string name;
        const char* title;
        bool by_close;   // asked by closing the window, otherwise by "Arrêter"
        RecorderEvent end;
    };
    const RecorderEvent finished{RecorderEvent::Finished{"/v/a.mp4"}};
    const RecorderEvent failed{RecorderEvent::Failed{"OBS s'est fermé."}};
    const std::vector<Case> cases = {
        {"close, finished", "Un enregistrement est en cours", true, finished},
        {"close, failed", "Un enregistrement est en cours", true, failed},
        {"stop, finished", "Terminer la session ?", false, finished},
        {"stop, failed", "Terminer la session ?", false, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        d.obs_exe = d.temp.path() / "obs";
        App& app = d.start();
        send(d, RecorderEvent{RecorderEvent::Status{status_at(3s)}});
        // The question comes either from a close request, which the frame cancels, or from a click
        // on "Arrêter" in a drawn frame. Both leave the dialog to be drawn by the frame at 505.
        if (c.by_close) {
            EXPECT_TRUE(d.frame(true).cancel_close);
        } else {
            d.frame();
            ASSERT_TRUE(d.click("Arrêter"));
        }
        d.frame();
        ASSERT_TRUE(d.window_shown(c.title));

        send(d, c.end);
        // The frame that takes the end must not close the window even for a close question. The
        // extra frame lets the dialog disappear before it is checked.
        EXPECT_FALSE(d.frame().close_now);
        d.frame();
        EXPECT_FALSE(d.window_shown(c.title));
        EXPECT_FALSE(d.shows_control(c.by_close ? "Oui, arrêter et fermer" : "Oui, terminer"));
        EXPECT_FALSE(app.questions.stop);
        EXPECT_FALSE(app.questions.close);
        EXPECT_FALSE(app.questions.close_after_stop);

        // The next recording: nothing is pending for it.
        send(d, RecorderEvent{RecorderEvent::Status{status_at(1s)}});
        d.frame();
        d.frame();
        EXPECT_FALSE(d.window_shown(c.title));
        FrameIo asked = d.frame(true);
        EXPECT_TRUE(asked.cancel_close); // asked again, not let through
        EXPECT_TRUE(app.questions.close);
        EXPECT_FALSE(app.questions.close_after_stop);
        EXPECT_EQ(count_sent<RecorderCommand::Stop>(d.take_commands()), 0u);
        send(d, RecorderEvent{RecorderEvent::Finished{"/v/b.mp4"}});
        EXPECT_FALSE(d.frame().close_now);
    }
}

// A close asked while OBS is being prepared waits for that recording's end
// only: the end closes the window, and a window kept open past it (as here)
// asks again at the next recording.
TEST(AppFrame, ACloseWaitingForTheEndBelongsToThatRecording)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    App& app = d.start();
    app.rec_state.value = RecState::Starting{"Démarrage…"};
    // A close during Starting is held, not asked: `close_after_stop` is raised, and the failure of
    // that start is enough to close and clears the flag.
    EXPECT_TRUE(d.frame(true).cancel_close);
    ASSERT_TRUE(app.questions.close_after_stop);
    send(d, RecorderEvent{RecorderEvent::Failed{"OBS ne démarre pas."}});
    EXPECT_TRUE(d.frame().close_now);
    EXPECT_FALSE(app.questions.close_after_stop);

    send(d, RecorderEvent{RecorderEvent::Status{status_at(1s)}});
    d.frame();
    EXPECT_TRUE(d.frame(true).cancel_close);
    EXPECT_TRUE(app.questions.close);
}

TEST(AppFrame, TheBottomPanelShowsOnlyWhileRunningAndEachPanelHasItsMargins)
{
    for (const StateCase& row : every_state()) {
        SCOPED_TRACE(row.name);
        AppDriver d;
        App& app = d.start();
        app.rec_state = row.state;
        d.frame();
        d.frame(); // a panel that sizes itself shows from its second frame
        EXPECT_TRUE(d.window_shown("##top"));
        EXPECT_TRUE(d.window_shown("##central"));
        EXPECT_EQ(d.window_shown("##bottom"), is<RecState::Running>(app.rec_state));
        // A window that is not found yields (-1, -1), so a missing panel fails the padding check
        // instead of crashing on a null window.
        auto padding = [](const char* name) {
            ImGuiWindow* window = ImGui::FindWindowByName(name);
            return window ? std::pair(window->WindowPadding.x, window->WindowPadding.y) : std::pair(-1.0f, -1.0f);
        };
        EXPECT_EQ(padding("##top"), std::pair(14.0f, 6.0f));
        EXPECT_EQ(padding("##central"), std::pair(18.0f, 18.0f));
        if (is<RecState::Running>(app.rec_state)) {
            EXPECT_EQ(padding("##bottom"), std::pair(14.0f, 8.0f));
        }
    }
}

// Sets a guest hotkey in the config before each test's `start()`. `run()` sends a 1 s Status so
// that the frame after it is Running, which is when listeners start.
class AppHotkeys : public testing::Test {
protected:
    void SetUp() override
    {
        d.config = default_config();
        d.config->guest_hotkey = "Ctrl+Shift+G";
    }

    void run() { send(d, RecorderEvent{RecorderEvent::Status{status_at(1s)}}); }

    AppDriver d;
};

TEST_F(AppHotkeys, ListenWhileRunningAndTurnEachPressIntoAMarker)
{
    App& app = d.start();
    d.frame();
    EXPECT_TRUE(d.hotkeys_started.empty());

    run();
    d.frame();
    ASSERT_EQ(d.hotkeys_started.size(), 2u);
    // The marker hotkey is the default one, the guest hotkey the one from SetUp. `hotkey_presses`
    // uses the same indices as `hotkeys_started`.
    EXPECT_EQ(d.hotkeys_started[0], parse_hotkey("Ctrl+Alt+Shift+F9").value());
    EXPECT_EQ(d.hotkeys_started[1], parse_hotkey("Ctrl+Shift+G").value());

    // Two presses between frames are two markers.
    ASSERT_TRUE(d.hotkey_presses[0].send(HotkeyPress{}));
    ASSERT_TRUE(d.hotkey_presses[0].send(HotkeyPress{}));
    ASSERT_TRUE(d.hotkey_presses[1].send(HotkeyPress{}));
    d.frame();
    std::vector<RecorderCommand> sent = d.take_commands();
    EXPECT_EQ(count_sent<RecorderCommand::MarkerMoment>(sent), 2u);
    EXPECT_EQ(count_sent<RecorderCommand::MarkerGuest>(sent), 1u);
    d.frame();
    EXPECT_EQ(d.hotkeys_started.size(), 2u); // kept, not started again
    EXPECT_TRUE(app.notices.empty());

    // The recording stops: both listeners go.
    send(d, RecorderEvent{RecorderEvent::Stopping{}});
    d.frame();
    EXPECT_FALSE(app.hotkeys[MARKER_HOTKEY].listener);
    EXPECT_FALSE(app.hotkeys[GUEST_HOTKEY].listener);
    // Once the listeners are gone their press channels refuse sends, which is how the test sees
    // they were released and not only forgotten.
    EXPECT_FALSE(d.hotkey_presses[0].send(HotkeyPress{}));
    EXPECT_FALSE(d.hotkey_presses[1].send(HotkeyPress{}));
}

TEST_F(AppHotkeys, AnInvalidHotkeyLeavesOneNoticePerRecording)
{
    // A key with no modifier fails to parse, so that listener never starts while the guest one
    // does.
    d.config->marker_hotkey = "F9";
    App& app = d.start();
    run();
    d.frame();
    // The second frame checks that the failed hotkey is not retried and its notice not repeated
    // within the same recording.
    d.frame();
    EXPECT_EQ(app.notices, std::vector<std::string>{"Raccourci invalide : ajoutez au moins Ctrl, Alt ou Maj Le "
                                                    "bouton « Marquer un moment important » reste disponible."});
    EXPECT_EQ(d.hotkeys_started.size(), 1u); // the other hotkey listens
    EXPECT_TRUE(app.hotkeys[GUEST_HOTKEY].listener);

    // The next recording tries again.
    send(d, RecorderEvent{RecorderEvent::Finished{"/v/a.mp4"}});
    d.frame();
    EXPECT_FALSE(app.hotkeys[MARKER_HOTKEY].tried);
    run();
    d.frame();
    // The Finished event cleared `tried` and the notices, so the next recording fails again and
    // leaves one notice, not two.
    EXPECT_EQ(app.notices.size(), 1u); // emptied at the end of the first recording
}

TEST_F(AppHotkeys, AListenerThatStoppedOrWasRefusedLeavesANoticeEach)
{
    // Every listener the driver starts fails with this error, so each of the two hotkeys leaves
    // its own notice naming its button, and both are marked as tried.
    d.hotkey_failure = HotkeyError{HotkeyErrorKind::Register, std::string(hotkey_listener_stopped_text)};
    App& app = d.start();
    run();
    d.frame();
    d.frame();
    EXPECT_EQ(app.notices, (std::vector<std::string>{
                               "Impossible d'enregistrer le raccourci : thread du raccourci arrêté Le bouton « "
                               "Marquer un moment important » reste disponible.",
                               "Impossible d'enregistrer le raccourci : thread du raccourci arrêté Le bouton « "
                               "Nouvel intervenant » reste disponible.",
                           }));
    EXPECT_TRUE(app.hotkeys[MARKER_HOTKEY].tried);
    EXPECT_TRUE(app.hotkeys[GUEST_HOTKEY].tried);
}
