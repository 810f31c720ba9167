// The real program (MORVELA_BINARY) run under the test display with folders
// of the test's own: its data folder and profile folder in `home`, its
// update check at a loopback address. Its window is found by the program's
// process id, its title read as the window manager reads it, a close asked
// as a window manager asks it, its pixels grabbed and clicked.
//
//   LoopbackHttpServer site;
//   auto program = RealProgram::start(temp.path(), site.url("/version.json"));
//   ASSERT_TRUE(program) << program.error();
//   ASSERT_TRUE(program->wait_for_window(20s));
//   EXPECT_EQ(program->title(), "Morvela");
//   RgbaImage shot = program->grab();
//   program->request_close();
//   EXPECT_EQ(program->wait_exit(10s), 0);
//
// The program is killed when the object goes before it has exited.
#pragma once

#include "app/png_image.h"
#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class RealProgram {
public:
    // LOCALAPPDATA and USERPROFILE are `home` (data in <home>/Vardelis,
    // default recordings under <home>/Videos), MORVELA_UPDATE_URL is
    // `update_url`; `extra` variables are set over these. The rest of the
    // environment (DISPLAY, PulseAudio's variables...) is the test's.
    [[nodiscard]] static std::expected<RealProgram, std::string>
    start(const std::filesystem::path& home, const std::string& update_url,
          const std::vector<std::pair<std::string, std::string>>& extra = {});

    ProcessId pid() const { return child_.pid(); }

    // Waits until the program's window is shown; false when it did not
    // appear in time or the program ended first.
    bool wait_for_window(std::chrono::milliseconds limit);
    // The window's title (UTF-8), or nothing once the window is gone.
    std::optional<std::string> title() const;
    // The window's width and height in pixels.
    std::pair<int, int> size() const;

    // The window's pixels as the screen shows them (the window is raised first).
    RgbaImage grab() const;
    // Grabs until `ready` accepts the picture or `limit` passes; the last picture.
    template <typename Accept>
    RgbaImage grab_until(Accept ready, std::chrono::milliseconds limit) const;

    // What a window manager sends when its close button is pressed.
    void request_close() const;
    // A click of the primary mouse button at a point of the window, in pixels.
    [[nodiscard]] bool click(int x, int y) const;

    // The exit code (128 + signal when killed) once the program ended within `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) { return child_.wait_for(limit); }
    std::optional<int> exited() { return child_.try_wait(); }
    void kill() { child_.kill(); }

private:
    RealProgram() = default;

    Child child_;
    std::shared_ptr<void> display_;
    unsigned long window_ = 0;
};

template <typename Accept>
RgbaImage RealProgram::grab_until(Accept ready, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    RgbaImage shot = grab();
    while (!ready(shot) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = grab();
    }
    return shot;
}

// 0xRRGGBB of a pixel; 0 outside the picture.
uint32_t pixel_rgb(const RgbaImage& image, int x, int y);

// How many pixels of the rectangle [x0, x1) x [y0, y1) have this 0xRRGGBB colour.
size_t count_pixels(const RgbaImage& image, int x0, int y0, int x1, int y1, uint32_t rgb);

// Writes the picture as a PNG file (the folder is made); false on failure.
bool save_png(const RgbaImage& image, const std::filesystem::path& file);

// Where the real tests leave pictures for a person to look at:
// <build folder>/test-artifacts.
std::filesystem::path test_artifacts_dir();
