#include "app/frame_pacer.h"

#include <algorithm>

bool should_show(FramePacer& pacer, const MadeFrame& frame)
{
    const bool laying_out = frame.still_hidden && !pacer.laid_out_last && !frame.every_frame;
    pacer.laid_out_last = laying_out;
    if (laying_out)
        return false;
    if (frame.signature == pacer.shown_signature && !frame.damaged && !frame.every_frame)
        return false;
    pacer.shown_signature = frame.signature;
    return true;
}

std::chrono::milliseconds next_wait(FramePacer& pacer, std::optional<std::chrono::milliseconds> app_delay,
                                    std::optional<std::chrono::milliseconds> widget_delay, bool still_hidden)
{
    std::chrono::milliseconds delay = app_delay.value_or(IDLE_WAIT);
    if (widget_delay)
        delay = std::min(delay, *widget_delay);
    if (pacer.settle_frames > 0) {
        --pacer.settle_frames;
        delay = std::chrono::milliseconds(0);
    }
    if (still_hidden)
        delay = std::chrono::milliseconds(0);
    return delay;
}

void note_wake(FramePacer& pacer, std::chrono::nanoseconds slept, std::chrono::milliseconds asked,
               uint64_t worker_wakes)
{
    if (slept < asked && worker_wakes == pacer.wakes_seen)
        pacer.settle_frames = SETTLE_FRAMES;
    pacer.wakes_seen = worker_wakes;
}
