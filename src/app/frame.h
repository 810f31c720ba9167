// What the window and the application say to each other in one frame.
//
//   FrameIo io;                         // fresh for every frame
//   io.close_requested = user_clicked_close;
//   app.update(io);
//   set_title_if_changed(io.title);
//   if (io.close_requested && !io.cancel_close) end_loop();
//   if (io.close_now) end_loop();
//   wait_at_most(io.repaint_after);
//
// The real window fills it from GLFW; tests read it back to see titles, close
// decisions and repaint delays without a window.
#pragma once

#include <chrono>
#include <optional>
#include <string>

struct FrameIo {
    // In: the user asked to close the window since the last frame.
    bool close_requested = false;

    // Out.
    bool cancel_close = false; // the close request is refused (a recording needs answering first)
    bool close_now = false;    // the application closes the window (after a stop it waited for)
    std::string title = "Morvela";
    // The longest the loop may sleep before the next frame: the earliest of
    // every request made during the frame.
    std::optional<std::chrono::milliseconds> repaint_after;

    void request_repaint_after(std::chrono::milliseconds delay)
    {
        if (!repaint_after || delay < *repaint_after)
            repaint_after = delay;
    }
};
