// The page facts' schedule as the frames run it: what a page shows is read
// again on the events of its row, with the window's clock standing still.
#include "app/app.h"

#include "support/app_driver.h"
#include "support/recorded_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PageFacts, AnEventOfItsRowReadsAFactAgainAtOnce)
{
    struct Case {
        std::string name;
        // Transcribes "cours" on disk, then does what should show it.
        std::function<void(AppDriver&, const fs::path& day)> change;
    };
    const std::vector<Case> cases = {
        {"another page shown",
         [](AppDriver& d, const fs::path& day) {
             write_file_text(day / "cours.json", "{}");
             d.app->page = Page::Recordings;
         }},
        {"another recordings folder",
         [](AppDriver& d, const fs::path&) {
             const fs::path other = d.temp.path() / "autres";
             write_finished_recording(other / "2025-03-01", "cours");
             write_file_text(other / "2025-03-01" / "cours.json", "{}");
             d.app->config.recordings_dir = other;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        const fs::path day = d.use_recordings_folder() / "2025-03-01";
        write_finished_recording(day, "cours");
        d.start();
        d.frame();
        d.frame();
        ASSERT_TRUE(d.shows_text("01/03/2025 09:00 · non transcrit"));

        c.change(d, day);
        d.frame();
        d.frame();
        EXPECT_TRUE(d.shows_text("01/03/2025 09:00 · transcrit"));
    }
}

// A job ends while a slow listing is under way: the listing its end asks for
// waits behind it, and the list's interval passes before its turn, so a
// reading that would not wake the window takes its place. The window is still
// woken when the newer listing lands, and the frame it draws shows the row.
TEST(PageFacts, AJobsEndStillWakesTheWindowWhenTheIntervalsReadingReplacesIt)
{
    AppDriver d;
    const fs::path folder = d.use_recordings_folder();
    const fs::path video = write_finished_recording(folder / "2025-03-01", "cours");
    App& app = d.start();
    app.page = Page::Recordings;
    d.frame();
    d.frame();
    ASSERT_TRUE(d.shows_text("01/03/2025 09:00 · non transcrit"));

    auto [sender, receiver] = make_channel<AnalysisEvent>();
    app.analysis_job.handle = JobHandle<AnalysisEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    app.analysis_job.target = video;
    d.frame();

    // A listing held on a slow folder.
    d.wait_for_readers = false;
    std::promise<void> release;
    std::promise<void> started;
    app.facts.recordings.request([released = release.get_future().share(), &started, folder] {
        started.set_value();
        released.wait();
        return scan_recordings(folder);
    }, WakeWindow::No);
    started.get_future().wait();

    write_file_text(video.parent_path() / "cours.json", "{}");
    ASSERT_TRUE(sender.send({AnalysisEvent::Done{{video_files(video), 12, 3}}}));
    d.frame(); // the job's end asks for the list again
    d.advance(3s);
    d.frame(); // the list's interval has passed

    // Only the list can wake the window from here on.
    ASSERT_TRUE(app.facts.disk.wait_idle(10s));
    ASSERT_TRUE(app.facts.system.wait_idle(10s));
    ASSERT_TRUE(app.facts.clock.wait_idle(10s));
    ASSERT_TRUE(app.facts.devices.wait_idle(10s));
    (void)d.wait_for_repaint(0ms);

    release.set_value();
    ASSERT_TRUE(app.facts.recordings.wait_idle(10s));
    EXPECT_TRUE(d.wait_for_repaint(0ms)) << "the job's end left the window asleep";
    d.frame();
    EXPECT_TRUE(d.shows_text("01/03/2025 09:00 · transcrit"));
}
