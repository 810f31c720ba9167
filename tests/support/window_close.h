// What the tests and benchmarks that drive a real window over their own X
// connection ask like a window manager: the process a window belongs to, and
// the request its close button sends (WM_DELETE_WINDOW). Include only beside
// <X11/Xlib.h>'s users: it brings Xlib's macros along.
#pragma once

#include <X11/Xlib.h>

#include <optional>

// The process id the window's owner declared (_NET_WM_PID); nothing when it
// declared none.
std::optional<long> window_pid(Display* display, Window window);

// Sends the close request to `window` and flushes it.
void send_close_request(Display* display, Window window);
