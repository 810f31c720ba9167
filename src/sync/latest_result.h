// Work that may block (a file-system query on a slow folder, a settings
// write that retries a locked rename, a device listing with its time limit)
// run on a helper thread for the interface thread, which keeps drawing with
// the last result it has and never waits.
//
//     LatestResult<Listing> listing(app.repaint);   // a field of the window's state
//     // each frame, or at the rate the page wants:
//     listing.poll();                                // takes a result that has arrived
//     if (stale && !listing.busy())
//         listing.request([folder] { return list_sessions(folder, 50); });
//     draw(listing.latest());                        // the newest result, or none yet
//
// One run at a time, in order. A request made while a run is under way waits
// for it, and a later request replaces one still waiting: only the newest
// waiting request runs, so a slow folder costs one run in flight and one
// waiting, never a queue. Each result is followed by a repaint request, so the
// window takes it at its next frame; a request made with WakeWindow::No asks
// for none, and its result waits for the next frame the window draws anyway
// (an idle window still draws one now and then). A waiting request that was
// to wake the window passes that on to the request replacing it: its newer
// result is what the window was waiting for.
//
// The work must report its own failures in its result (T holds an expected
// or an optional): an exception escaping it is caught on the helper thread
// and gives no result for that run. The work gets copies of what it needs; it
// must not touch the window's state.
//
// request, poll, latest, busy and wait_idle belong to one thread (the
// interface thread). The helper thread is not joined: dropping the object
// leaves a run under way to finish alone (its result is dropped).
#pragma once

#include "sync/repaint.h"
#include "sync/worker_thread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Whether a run's end asks the window for a frame.
enum class WakeWindow : bool { No, Yes };

template <typename T>
class LatestResult {
public:
    explicit LatestResult(RepaintHandle repaint = {}) : shared_(std::make_shared<Shared>())
    {
        shared_->repaint = std::move(repaint);
    }
    LatestResult(const LatestResult&) = delete;
    LatestResult& operator=(const LatestResult&) = delete;

    // Runs `work` on the helper thread, at once when nothing runs, otherwise
    // after the run under way (replacing any request still waiting, and
    // keeping its wake). Throws when no thread can start; the runner is then
    // idle with nothing waiting.
    void request(std::function<T()> work, WakeWindow wake = WakeWindow::Yes)
    {
        bool start_thread = false;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->waiting && shared_->waiting_wakes == WakeWindow::Yes)
                wake = WakeWindow::Yes;
            shared_->waiting = std::move(work);
            shared_->waiting_wakes = wake;
            if (!shared_->running) {
                shared_->running = true;
                start_thread = true;
            }
        }
        if (!start_thread)
            return;
        try {
            (void)WorkerThread::start([shared = shared_] { run_all(*shared); });
        } catch (...) {
            // Otherwise the runner would stay busy forever.
            std::lock_guard lock(shared_->mutex);
            shared_->waiting = nullptr;
            shared_->running = false;
            throw;
        }
    }

    // Takes the newest result that arrived since the last poll; true when one
    // did. Never waits.
    bool poll()
    {
        std::lock_guard lock(shared_->mutex);
        return take_locked();
    }

    // The newest result taken by poll; none before the first.
    const std::optional<T>& latest() const { return latest_; }

    // A run is under way or waiting.
    bool busy() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->running;
    }

    // Waits at most `bound` until nothing runs or waits; true when idle. The
    // result is left for poll. For the program's exit (a settings write must
    // land) and for tests; never inside a frame.
    bool wait_idle(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(shared_->mutex);
        return shared_->changed.wait_for(lock, bound, [&] { return !shared_->running; });
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        RepaintHandle repaint;
        std::function<T()> waiting; // the next work to run; empty when none
        WakeWindow waiting_wakes = WakeWindow::Yes;
        bool running = false;       // the helper thread is alive and owns `waiting`
        std::optional<T> result;    // the newest result not taken yet
    };

    // The helper thread: runs the waiting work until none is left.
    static void run_all(Shared& shared)
    {
        while (true) {
            std::function<T()> work;
            WakeWindow wake = WakeWindow::Yes;
            {
                std::lock_guard lock(shared.mutex);
                if (!shared.waiting) {
                    shared.running = false;
                    shared.changed.notify_all();
                    break;
                }
                work = std::move(shared.waiting);
                shared.waiting = nullptr;
                wake = shared.waiting_wakes;
            }
            std::optional<T> result;
            try {
                result.emplace(work());
            } catch (...) {
                // No result for this run; the window keeps the previous one.
            }
            if (result) {
                std::lock_guard lock(shared.mutex);
                shared.result = std::move(result);
            }
            if (wake == WakeWindow::Yes)
                shared.repaint.request_repaint();
        }
    }

    bool take_locked()
    {
        if (!shared_->result)
            return false;
        latest_ = std::move(shared_->result);
        shared_->result.reset();
        return true;
    }

    std::shared_ptr<Shared> shared_;
    std::optional<T> latest_;
};
