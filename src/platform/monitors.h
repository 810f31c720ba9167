// The screens that a recording can film, listed once when the window starts;
// the window preselects the first one marked primary, else the first.
//
//     std::vector<Monitor> screens = list_monitors(); // possibly empty
//
// Never fails: a screen that cannot be read is left out, and a session with
// no screen (or no display at all) gives an empty list. Opens and closes its
// own connection to the display, so any thread may call it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Monitor {
    // What OBS's screen capture needs to find this screen again: on Windows
    // the monitor's device interface path, on X11 the screen's index in
    // OBS's own screen list, as decimal text.
    std::string id;
    std::string name;     // shown to the user: the system's name for the screen
    uint32_t width = 0;   // current mode, in pixels
    uint32_t height = 0;
    bool primary = false;
};

// The active screens, in the system's order.
std::vector<Monitor> list_monitors();
