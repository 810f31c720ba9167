// The top-level windows of the user's desktop, and asking one to close.
//
//   auto windows = list_top_level_windows();
//   if (!windows) ... windows.error() says why (no display, for one)
//   for (const TopLevelWindow& window : *windows)
//       if (window.visible && window.pid == obs_pid) ...
//   auto closed = close_window(window.id);   // the polite close, as a title-bar button does it
//
// Each call opens its own connection to the display and closes it before
// returning, so any thread may call these functions. The listing is a snapshot:
// a window can be gone by the time it is used, which close_window reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

struct TopLevelWindow {
    uint64_t id = 0;          // the display's window id
    uint32_t pid = 0;         // the owning process, 0 when the window does not say
    std::string title;        // UTF-8 (bytes that are not become U+FFFD); empty when untitled
    std::string window_class; // the application's class name, such as "obs"
    std::string exe;          // file name of the owning process's executable; empty when unknown
    bool visible = false;     // shown on the screen (minimised windows are not)
};

// Every top-level window, top of the stacking order first: the window
// manager's list of client windows when one runs, else the root window's children.
[[nodiscard]] std::expected<std::vector<TopLevelWindow>, std::string> list_top_level_windows();

// Asks a window to close (WM_DELETE_WINDOW). The application decides what to
// do, possibly nothing. Errors: a window that does not accept the request or
// no longer exists, and the display errors of list_top_level_windows.
[[nodiscard]] std::expected<void, std::string> close_window(uint64_t id);

// Asks every top-level window of a process (shown or not) to close; gives how
// many were asked, 0 when the process has no window that accepts the request.
[[nodiscard]] std::expected<size_t, std::string> close_process_windows(uint32_t pid);
