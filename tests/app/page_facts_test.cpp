// The page facts' schedule as the frames run it: what a page shows is read
// again on the events of its row, with the window's clock standing still.
#include "app/app.h"

#include "support/app_driver.h"
#include "support/recorded_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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
