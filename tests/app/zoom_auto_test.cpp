#include "app/app.h"
#include "app/app_steps.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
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
                if (is<RecorderCommand::Stop>(command))
                    stops.push_back(t);
            d.advance(1s);
        }
        return stops;
    }

    // The free-space measure asked for at the meeting's appearance comes
    // back, and a frame judges the start on it.
    void measure_comes_back()
    {
        ASSERT_TRUE(app->facts.system.wait_idle(std::chrono::seconds(10)));
        d.frame();
    }

    // Starts the app with the meeting open: the first look starts recording.
    void start_automatic_recording()
    {
        d.windows = {zoom_home, meeting_window};
        app = &d.start();
        app->pages.record.planned_hours = 0.01f; // room enough on any disk
        d.frame();
        measure_comes_back();
        ASSERT_TRUE(app->zoom.auto_started);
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
    app->pages.record.planned_hours = 0.01f;
    EXPECT_EQ(app->config.visio, VisioKind::TeamsNouveau);
    d.windows = {meeting_window, zoom_home};
    d.frame();
    measure_comes_back();
    EXPECT_TRUE(app->zoom.auto_started);
    EXPECT_FALSE(app->questions.consent);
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
    EXPECT_FALSE(app->zoom.absent_since);
    EXPECT_EQ(d.beeps, 1);
    EXPECT_TRUE(app->zoom.auto_started);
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
    ASSERT_TRUE(app->zoom.absent_since);
    app->config.auto_record = false;
    EXPECT_TRUE(stops_over(11, 60).empty());
    EXPECT_FALSE(app->zoom.absent_since);
    EXPECT_FALSE(app->zoom.window_seen);
}

TEST_F(ZoomAuto, AMeetingAlreadyOpenDuringAManualRecordingStartsNothingAfterIt)
{
    app = &d.start();
    app->rec_state.value = RecState::Starting{"Démarrage…"};
    worker_runs();
    d.windows = {zoom_home, meeting_window};
    d.frame();
    EXPECT_FALSE(app->zoom.auto_started);
    ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Finished{"/v/a.mp4"}}));
    std::vector<int> stops = stops_over(1, 30);
    EXPECT_TRUE(stops.empty());
    EXPECT_FALSE(app->zoom.auto_started);
    EXPECT_FALSE(app->flash);
    EXPECT_EQ(d.beeps, 0);
    EXPECT_TRUE(is<RecState::Finished>(app->rec_state));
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
        EXPECT_FALSE(off.zoom.auto_started);
        EXPECT_FALSE(off.zoom.window_seen);
    }
}

TEST_F(ZoomAuto, ABlockingCheckGivesTheBannerOncePerAppearance)
{
    app = &d.start();
    // Far more than any disk holds, so the disk check blocks.
    app->pages.record.planned_hours = 1e9f;
    d.windows = {meeting_window};
    d.frame();
    measure_comes_back();
    EXPECT_EQ(app->banner, blocked_banner);
    EXPECT_FALSE(app->zoom.auto_started);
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
    measure_comes_back();
    EXPECT_EQ(app->banner, blocked_banner);
}

// The start is judged on a measure of the folder taken after the meeting
// appeared: before it comes back nothing starts, and neither an earlier
// measure nor the lack of one stands in for it.
TEST_F(ZoomAuto, TheAutomaticStartWaitsForAFreshMeasureOfTheFolder)
{
    constexpr uint64_t roomy = 1'000'000'000'000;
    constexpr uint64_t full = 10'000;
    struct Case {
        std::string name;
        std::optional<uint64_t> earlier; // a measure taken before the meeting, if any
        uint64_t fresh;
        bool starts;
    };
    const Case cases[] = {
        {"no measure yet, full disk", std::nullopt, full, false},
        {"roomy before, full now", roomy, full, false},
        {"no measure yet, room enough", std::nullopt, roomy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver t;
        t.config = d.config;
        t.obs_exe = d.obs_exe;
        t.windows = {zoom_home};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        auto measures = std::make_shared<std::atomic<int>>(0);
        t.free_bytes = [measures, released, earlier = c.earlier, fresh = c.fresh](const std::filesystem::path&) {
            if ((*measures)++ == 0 && earlier)
                return earlier;
            released.wait(); // a slow folder
            return std::optional<uint64_t>(fresh);
        };
        App& a = t.start();
        t.wait_for_readers = false; // the folder's measure is held below
        if (c.earlier) {
            // The record page shown a minute before: its rows' reading.
            a.page = Page::Record;
            read_page_facts(a);
            ASSERT_TRUE(a.facts.system.wait_idle(std::chrono::seconds(10)));
            read_page_facts(a);
            a.page = Page::Home;
            t.advance(1min);
        }

        t.windows = {zoom_home, meeting_window};
        for (int n = 0; n < 3; ++n) {
            t.frame();
            t.advance(1s);
        }
        EXPECT_TRUE(t.take_commands().empty());
        EXPECT_FALSE(a.zoom.auto_started);
        EXPECT_FALSE(a.banner);
        EXPECT_EQ(t.beeps, 0);

        release.set_value();
        ASSERT_TRUE(a.facts.system.wait_idle(std::chrono::seconds(10)));
        t.frame();
        const std::vector<RecorderCommand> sent = t.take_commands();
        EXPECT_EQ(sent.size(), c.starts ? 1u : 0u);
        EXPECT_EQ(a.zoom.auto_started, c.starts);
        EXPECT_EQ(a.banner.has_value(), !c.starts);
        if (!c.starts) {
            EXPECT_EQ(a.banner, blocked_banner);
        }
    }
}
