// Starts the X11 window helper (tests/support/window_helper_main.cpp) and
// waits until its windows are on the screen.
//
//   auto helper = start_window_helper({"mapped", "Réunion", "ConfMultiTabContentWndClass"});
//   ASSERT_TRUE(helper) << helper.error();
//   ... list the windows; the helper is killed when `helper` goes
#pragma once

#include "platform/process.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// `program` is the helper's executable or a copy of it under another name.
[[nodiscard]] std::expected<Child, std::string> start_window_helper(
    const std::vector<std::string>& args, const std::filesystem::path& program = MORVELA_WINDOW_HELPER);

// A connection to the test display, kept while the holder lives. A bare X
// server resets when its last client leaves and refuses connections for a
// moment, which a test that kills its only helper would otherwise run into.
// Empty when the display cannot be opened.
std::shared_ptr<void> hold_display_open();

// A window of the test's own covering the whole screen, repainted on demand,
// so that a screen recording shows when something happened.
//
//   auto screen = FilledScreen::show();     // black
//   screen->paint(0xFFFFFF);                // on the screen once paint returns
class FilledScreen {
public:
    [[nodiscard]] static std::expected<FilledScreen, std::string> show();

    // Sets the whole window to one 0xRRGGBB colour and waits until the
    // server has drawn it.
    void paint(uint32_t rgb);

private:
    std::shared_ptr<void> display_;
    unsigned long window_ = 0;
};
