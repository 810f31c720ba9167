// When the window's loop puts a frame on the screen and how long it then
// sleeps. The loop makes a frame, asks should_show, waits next_wait, and
// tells the pacer how the wait ended:
//
//   FramePacer pacer;
//   for (;;) {
//       make_frame();
//       if (should_show(pacer, {signature, still_hidden, damaged, every_frame})) present();
//       const std::chrono::milliseconds wait = next_wait(pacer, frame.repaint_after, ui.repaint_within, still_hidden);
//       const auto slept = wait_for_events(wait);
//       note_wake(pacer, slept, wait, worker_wakes.load());
//   }
//
// Pure: no window, no clock of its own. Interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The frame just made, as the pacer judges it.
struct MadeFrame {
    uint64_t signature = 0;   // frame_signature of its draw data: equal signatures show equal pixels
    bool still_hidden = false; // ImGui lays a newly opened window out in it without showing it
    bool damaged = false;      // the screen may not show the last frame shown (exposed, fonts changed)
    bool every_frame = false;  // a test reads every frame's pixels: each is shown
};

struct FramePacer {
    uint64_t shown_signature = 0; // of the frame on the screen; 0 before the first
    bool laid_out_last = false;   // the last frame was a layout frame, not shown
    int settle_frames = 0;        // frames still owed at once after input
    uint64_t wakes_seen = 0;      // the workers' wake count at the end of the last wait
};

// The idle wait when nothing asks for an earlier frame.
inline constexpr std::chrono::milliseconds IDLE_WAIT{2000};
// Frames drawn at once after input: ImGui settles hover and popups one frame
// after the input that caused them.
inline constexpr int SETTLE_FRAMES = 2;

// Whether the frame goes to the screen: not when the screen already shows
// those pixels (with a software renderer, drawing is nearly all an idle
// window costs), and not when it only lays a new window out, though never
// two such frames in a row. Records the frame as shown when it is.
bool should_show(FramePacer& pacer, const MadeFrame& frame);

// The longest the loop may sleep before the next frame: what the application
// asked for (IDLE_WAIT when nothing), shortened by a widget's request; none
// while frames are owed for settling or a new window waits to show.
std::chrono::milliseconds next_wait(FramePacer& pacer, std::optional<std::chrono::milliseconds> app_delay,
                                    std::optional<std::chrono::milliseconds> widget_delay, bool still_hidden);

// How the wait ended: `slept` of the `asked` delay, with the workers' wake
// count now. A wait cut short by something other than a worker's wake was
// input, which owes settling frames; a worker's wake draws one frame only. A
// wake posted while the frame was made ends the wait at once, so wakes are
// counted from the last wait's end.
void note_wake(FramePacer& pacer, std::chrono::nanoseconds slept, std::chrono::milliseconds asked,
               uint64_t worker_wakes);
