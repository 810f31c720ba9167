// Starts the X11 window helper (tests/support/window_helper_main.cpp) and
// waits until its windows are on the screen.
//
//   auto helper = start_window_helper({"mapped", "Réunion", "ConfMultiTabContentWndClass"});
//   ASSERT_TRUE(helper) << helper.error();
//   ... list the windows; the helper is killed when `helper` goes
#pragma once

#include "platform/process.h"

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
