// Lets any thread wake the interface thread for a new frame.
//
//     RepaintTarget target = open_repaint_target([] { glfwPostEmptyEvent(); });
//     RepaintHandle handle(target);            // copies go to the workers
//     handle.request_repaint();                // from any thread
//     close_repaint_target(target);            // before the toolkit goes away
//
// Copies of a handle share one target. Once the target is closed, requests do
// nothing, so a worker that outlives the window never touches a closed
// toolkit. A default handle does nothing (tests and the installation mode).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

struct RepaintTargetState {
    std::mutex mutex;
    bool open = true;
    std::function<void()> wake; // called under `mutex`, only while open
};
using RepaintTarget = std::shared_ptr<RepaintTargetState>;

// A target that calls `wake` for every request until it is closed.
RepaintTarget open_repaint_target(std::function<void()> wake);

// Waits for a request under way to finish; no request wakes anything after it.
void close_repaint_target(const RepaintTarget& target);

class RepaintHandle {
public:
    RepaintHandle() = default;
    explicit RepaintHandle(RepaintTarget target) : target_(std::move(target)) {}

    // Safe from any thread; does nothing for a default handle or a closed target.
    void request_repaint() const;

private:
    RepaintTarget target_;
};
