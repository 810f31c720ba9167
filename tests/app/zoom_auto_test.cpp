#include "app/app.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const WindowInfo meeting_window{"Réunion Zoom", "ConfMultiTabContentWndClass", "Zoom.exe"};
const WindowInfo zoom_home{"Zoom Workplace", "ZPPTMainFrmWndClassEx", "Zoom.exe"};

constexpr const char* started_flash = "Enregistrement démarré automatiquement avec votre réunion Zoom.";
constexpr const char* blocked_banner = "Une réunion Zoom est ouverte, mais l'enregistrement automatique n'a pas pu "
                                       "démarrer : ouvrez la page « Enregistrer » pour voir pourquoi.";

class ZoomAuto : public testing::Test {
protected:
    void SetUp() override
    {
        d.config = default_config();
        d.config->auto_record = true;
        d.config->visio = VisioKind::TeamsNouveau;
        d.config->recordings_dir = d.temp.path() / "Enregistrements";
        d.obs_exe = d.temp.path() / "obs";
        d.windows = {zoom_home};
    }

    // The worker's answer to a start: the recording runs.
    void worker_runs()
    {
        RecordingStatus status;
        status.elapsed = 1s;
        ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Status{status}}));
    }

    // Frames one second apart from now for `seconds`; the seconds (counted
    // from the first look) at which a Stop was sent.
    std::vector<int> stops_over(int from, int to, const std::function<void(int)>& at_second = {})
    {
        std::vector<int> stops;
        for (int t = from; t <= to; ++t) {
            if (at_second)
                at_second(t);
            d.frame();
            for (const RecorderCommand& command : d.take_commands())
                if (command.is<RecorderCommand::Stop>())
                    stops.push_back(t);
            d.advance(1s);
        }
        return stops;
    }

    // Starts the app with the meeting open: the first look starts recording.
    void start_automatic_recording()
    {
        d.windows = {zoom_home, meeting_window};
        app = &d.start();
        app->planned_hours = 0.01f; // room enough on any disk
        d.frame();
        ASSERT_TRUE(app->auto_started);
        worker_runs();
        d.take_commands();
        d.advance(1s);
    }

    AppDriver d;
    App* app = nullptr;
};

} // namespace

TEST_F(ZoomAuto, AMeetingOpenAtStartUpStartsARecordingWithoutAsking)
{
    app = &d.start();
    app->planned_hours = 0.01f;
    EXPECT_EQ(app->config.visio, VisioKind::TeamsNouveau);
    d.windows = {meeting_window, zoom_home};
    d.frame();
    EXPECT_TRUE(app->auto_started);
    EXPECT_FALSE(app->consent_pending);
    ASSERT_TRUE(app->flash);
    EXPECT_EQ(app->flash->text, started_flash);
    EXPECT_EQ(app->flash->at, d.clock);
    EXPECT_EQ(d.beeps, 1);
    EXPECT_EQ(app->config.visio, VisioKind::Zoom); // switched to Zoom
    EXPECT_FALSE(app->banner);

    // The same meeting seen again starts nothing more.
    worker_runs();
    stops_over(1, 20);
    EXPECT_EQ(d.beeps, 1);
    EXPECT_EQ(app->flash->text, started_flash);
}

TEST_F(ZoomAuto, LooksAtTheWindowsEveryThreeWholeSeconds)
{
    app = &d.start();
    d.frame();
    EXPECT_EQ(d.window_looks, 1);
    d.advance(2999ms);
    d.frame();
    EXPECT_EQ(d.window_looks, 1);
    d.advance(1ms);
    d.frame();
    EXPECT_EQ(d.window_looks, 2);
    for (int i = 0; i < 12; ++i) {
        d.advance(500ms);
        d.frame();
    }
    EXPECT_EQ(d.window_looks, 4); // at 3, 6 and 9 s after the first
}

TEST_F(ZoomAuto, StopsAtTheFirstLookThirtySecondsAfterTheMeetingWasFirstMissed)
{
    start_automatic_recording(); // first look at second 0
    // The meeting window goes at second 2: the look at 3 misses it first,
    // looks at 6, 9 ... 30 are under 30 s later, the one at 33 is not.
    std::vector<int> stops = stops_over(1, 40, [&](int t) {
        if (t == 2)
            d.windows = {zoom_home};
    });
    EXPECT_EQ(stops, std::vector<int>{33});
}

TEST_F(ZoomAuto, AShortAbsenceNeitherStopsNorStartsAgain)
{
    start_automatic_recording();
    std::vector<int> stops = stops_over(1, 60, [&](int t) {
        if (t == 2)
            d.windows = {zoom_home};
        if (t == 13) // back after 10 s
            d.windows = {zoom_home, meeting_window};
    });
    EXPECT_TRUE(stops.empty());
    EXPECT_FALSE(app->zoom_absent_since);
    EXPECT_EQ(d.beeps, 1);
    EXPECT_TRUE(app->auto_started);
}

TEST_F(ZoomAuto, WithoutAutoStopTheRecordingOutlivesTheMeeting)
{
    d.config->auto_stop = false;
    start_automatic_recording();
    d.windows = {zoom_home};
    EXPECT_TRUE(stops_over(1, 90).empty());
}

TEST_F(ZoomAuto, TurningAutoRecordOffClearsTheAbsenceAndNoStopFollows)
{
    start_automatic_recording();
    d.windows = {zoom_home};
    stops_over(1, 10);
    ASSERT_TRUE(app->zoom_absent_since);
    app->config.auto_record = false;
    EXPECT_TRUE(stops_over(11, 60).empty());
    EXPECT_FALSE(app->zoom_absent_since);
    EXPECT_FALSE(app->zoom_window_seen);
}

TEST_F(ZoomAuto, AMeetingAlreadyOpenDuringAManualRecordingStartsNothingAfterIt)
{
    app = &d.start();
    app->rec_state.value = RecState::Starting{"Démarrage…"};
    worker_runs();
    d.windows = {zoom_home, meeting_window};
    d.frame();
    EXPECT_FALSE(app->auto_started);
    ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Finished{"/v/a.mp4"}}));
    std::vector<int> stops = stops_over(1, 30);
    EXPECT_TRUE(stops.empty());
    EXPECT_FALSE(app->auto_started);
    EXPECT_FALSE(app->flash);
    EXPECT_EQ(d.beeps, 0);
    EXPECT_TRUE(app->rec_state.is<RecState::Finished>());
}

TEST_F(ZoomAuto, NothingHappensWithoutOBSOrWithAutoRecordOff)
{
    for (bool without_obs : {true, false}) {
        AppDriver t;
        t.config = d.config;
        t.config->auto_record = without_obs;
        t.obs_exe = without_obs ? std::nullopt : d.obs_exe;
        t.windows = {meeting_window};
        App& off = t.start();
        t.frame();
        EXPECT_EQ(t.window_looks, 0);
        EXPECT_FALSE(off.auto_started);
        EXPECT_FALSE(off.zoom_window_seen);
    }
}

TEST_F(ZoomAuto, ABlockingCheckGivesTheBannerOncePerAppearance)
{
    app = &d.start();
    // Far more than any disk holds, so the disk check blocks.
    app->planned_hours = 1e9f;
    app->checks = {CheckRow{"Il manque de la place.", "Espace disque", CheckLevel::Blocking, CheckFix::NoFix}};
    // The free space is measured off the frame; the checks use the last measure.
    app->refresh_checks(true);
    ASSERT_TRUE(app->free_space.wait_idle(std::chrono::seconds(10)));
    d.windows = {meeting_window};
    d.frame();
    EXPECT_EQ(app->banner, blocked_banner);
    EXPECT_FALSE(app->auto_started);
    EXPECT_FALSE(app->flash);
    EXPECT_EQ(d.beeps, 0);
    EXPECT_EQ(app->config.visio, VisioKind::Zoom);

    // Closed by the user, it stays closed while the same meeting lasts.
    app->banner.reset();
    stops_over(1, 10);
    EXPECT_FALSE(app->banner);

    // The meeting closes and opens again: a new attempt.
    d.windows = {};
    stops_over(11, 13);
    d.windows = {meeting_window};
    stops_over(14, 16);
    EXPECT_EQ(app->banner, blocked_banner);
}
