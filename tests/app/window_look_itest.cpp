// The real program's window as it opens, in both looks, with and without an
// OBS to drive: its title and the fills of its panels, read from the screen.
// The pictures stay in <build>/test-artifacts for a person to look at.
#include "settings/config.h"
#include "support/loopback_http_server.h"
#include "support/real_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Look {
    const char* name;
    bool obs_found;
    bool dark;
    uint32_t top_fill;
    uint32_t central_fill;
};

} // namespace

TEST(ProgramLook, PanelsTakeTheLookAndOpenWithOrWithoutObs)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the real tests run under a display (scripts/test starts Xvfb)";
    LoopbackHttpServer site;
    site.answer("/version.json", LoopbackAnswer{404});

    const Look looks[] = {
        {"preparation-light", false, false, 0xECEFF4, 0xFFFFFF},
        {"preparation-dark", false, true, 0x221B1B, 0x181313},
        {"home-light", true, false, 0xECEFF4, 0xFFFFFF},
        {"home-dark", true, true, 0x221B1B, 0x181313},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        TempFolder home;
        Config config;
        config.dark_theme = look.dark;
        if (look.obs_found) {
            // Found through the settings; never started, as nothing records.
            const fs::path obs = home.path() / "OBS" / "obs";
            fs::create_directories(obs.parent_path());
            write_file_text(obs, "");
            config.custom_obs = obs;
        }
        ASSERT_TRUE(save_config(config, home.path() / "Vardelis"));

        // No OBS to copy for an automatic preparation: nothing heavy starts,
        // and its attempts end at once.
        auto program = RealProgram::start(home.path(), site.url("/version.json"),
                                          {{"MORVELA_SYSTEM_OBS", (home.path() / "absent" / "obs").string()},
                                           {"MORVELA_OBS_RETRY_WAIT_MS", "10"}});
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(program->wait_for_window(20s)) << "no window appeared";
        EXPECT_EQ(program->title(), "Morvela");

        // The first frame is on the screen once the top panel's fill is.
        RgbaImage shot = program->grab_until(
            [&](const RgbaImage& image) { return pixel_rgb(image, image.width_px / 2, 1) == look.top_fill; }, 20s);
        const fs::path picture = test_artifacts_dir() / (std::string("window-") + look.name + ".png");
        EXPECT_TRUE(save_png(shot, picture)) << picture;
        std::cout << "window picture: " << picture.string() << "\n";

        const int width = shot.width_px;
        const int height = shot.height_px;
        ASSERT_GT(width, 0);
        // The top panel's upper margin runs the whole width; the central
        // panel's left margin runs down the lower half (no recording bar
        // while idle; the page's content may reach the bottom rows).
        EXPECT_EQ(count_pixels(shot, 0, 0, width, 4, look.top_fill), static_cast<size_t>(width) * 4);
        const int lower_half = height / 2;
        EXPECT_EQ(count_pixels(shot, 0, lower_half, 12, height, look.central_fill),
                  static_cast<size_t>(12) * static_cast<size_t>(height - lower_half));

        program->request_close();
        EXPECT_EQ(program->wait_exit(20s), std::optional<int>(0));
    }
}
