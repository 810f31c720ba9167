// What a window manager sends when a window's close button is pressed
// (WM_DELETE_WINDOW), for the tests and benchmarks that drive a real window
// over their own X connection. Include only beside <X11/Xlib.h>'s users: it
// brings Xlib's macros along.
#pragma once

#include <X11/Xlib.h>

// Sends the close request to `window` and flushes it.
void send_close_request(Display* display, Window window);
