#include "sync/worker_thread.h"

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        if (thread_.joinable())
            thread_.detach();
        thread_ = std::move(other.thread_);
        done_ = std::move(other.done_);
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    // Not waited for: a worker still ending its work goes on alone.
    if (thread_.joinable())
        thread_.detach();
}

bool WorkerThread::wait_for(std::chrono::milliseconds bound)
{
    if (!done_)
        return true;
    {
        std::unique_lock lock(done_->mutex);
        if (!done_->changed.wait_for(lock, bound, [&] { return done_->finished; }))
            return false;
    }
    // The body has returned; only the thread's own exit remains.
    if (thread_.joinable())
        thread_.join();
    return true;
}

bool WorkerThread::is_finished() const
{
    if (!done_)
        return true;
    std::lock_guard lock(done_->mutex);
    return done_->finished;
}
