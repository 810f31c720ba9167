// The page facts' schedule as the frames run it: what a page shows is read
// again on the events of its row, with the window's clock standing still.
#include "app/app.h"

#include "session/session.h"
#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

SessionRecord finished_session(const std::string& name)
{
    SessionRecord record;
    record.name = name;
    record.started_at = "2025-03-01T09:00:00+01:00";
    record.state = SessionState::Finished;
    record.file = name + ".mp4";
    return record;
}

} // namespace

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
             ASSERT_TRUE(write_session_file(other / "2025-03-01", finished_session("cours")));
             write_file_text(other / "2025-03-01" / "cours.mp4", "vidéo");
             write_file_text(other / "2025-03-01" / "cours.json", "{}");
             d.app->config.recordings_dir = other;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        d.obs_exe = d.temp.path() / "obs";
        d.config = default_config();
        d.config->transcription_asked = true;
        d.config->recordings_dir = d.temp.path() / "videos";
        const fs::path day = *d.config->recordings_dir / "2025-03-01";
        ASSERT_TRUE(write_session_file(day, finished_session("cours")));
        write_file_text(day / "cours.mp4", "vidéo");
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
