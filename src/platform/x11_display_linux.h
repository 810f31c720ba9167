// Shared plumbing of the X11 files of the platform layer (global_hotkey_linux.cpp,
// x11_windows_linux.cpp). Included by *_linux.cpp files only: it is the one
// header that names Xlib types, and no facility header includes it.
//
//   auto display = open_x_display();             // one connection per thread
//   if (!display) return std::unexpected(display.error());
//   XGrabKey(display->get(), ...);
//   if (XErrorRecord error = take_x_error(display->get()); error.code != Success) ...
//
// Xlib's default error handler ends the whole process on any protocol error,
// including the BadWindow of a window that closes while it is being looked at.
// The handler installed here only records the error for the thread that reads
// it, so each caller checks for errors where it needs to. Each Display is used
// by one thread only (libX11 1.8 initialises its own thread support).
#pragma once

#include <X11/Xlib.h>

#include <expected>
#include <memory>
#include <string>

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The display named by DISPLAY. Error: "Aucun affichage X (la variable
// DISPLAY n'est pas définie)."
[[nodiscard]] std::expected<std::string, std::string> x_display_name();
// "Impossible d'ouvrir l'affichage X « <name> »."
std::string x_display_unreachable(const std::string& name);

// Opens the display named by DISPLAY and installs the recording error handler.
// Error: "Impossible d'ouvrir l'affichage X « <name> »." or, without DISPLAY,
// "Aucun affichage X (la variable DISPLAY n'est pas définie)."
[[nodiscard]] std::expected<DisplayPtr, std::string> open_x_display();

// Puts the recording handler back in place. Another library on the interface
// thread (GLFW 3.3) resets the process-wide handler to Xlib's fatal default
// after some of its own calls, so callers do this before requests that can fail.
void install_x_error_handler();

struct XErrorRecord {
    int code = Success;      // Success when no error came
    int request_code = 0;    // the major opcode of the failed request
};

// Waits until the server has handled every request sent so far on `display`,
// then gives the first error recorded for it on this thread since the last
// call, and forgets it.
XErrorRecord take_x_error(Display* display);

// The server's text for an error code, such as "BadAccess (attempt to access private resource denied)".
std::string x_error_text(Display* display, int code);
