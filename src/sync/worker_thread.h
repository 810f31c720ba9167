// The thread of one worker (the recording worker, an installation, a job):
// detached unless waited for, so the program's exit waits a bounded time and
// never hangs on a worker stuck in a child program or a request.
//
//     WorkerThread thread = WorkerThread::start([sink, cancel] { run_job(sink, cancel); });
//     ...
//     thread.wait_for(3000ms);            // at exit: true when the body returned
//
// A body must not throw: a worker reports its failure as its final event.
// Dropping a WorkerThread detaches it; the body goes on alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    ~WorkerThread();

    // Starts `body` on a new thread and notes when it has returned.
    template <typename Body>
    static WorkerThread start(Body body)
    {
        WorkerThread started;
        started.done_ = std::make_shared<Done>();
        started.thread_ = std::thread([done = started.done_, body = std::move(body)]() mutable {
            body();
            std::lock_guard lock(done->mutex);
            done->finished = true;
            done->changed.notify_all();
        });
        return started;
    }

    // Waits at most `bound` for the body to return; true (and the thread
    // joined) when it did. A thread that was never started counts as done.
    bool wait_for(std::chrono::milliseconds bound);

    // True once the body has returned (or when nothing was started).
    bool is_finished() const;

private:
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
    };

    std::shared_ptr<Done> done_;
    std::thread thread_;
};
