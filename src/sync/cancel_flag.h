// A cancellable job's stop request: created with the job, raised by the
// window, read by the job and by every child-process runner it starts.
// Copies share one atomic flag, so any thread may raise or read it.
#pragma once

#include <atomic>
#include <memory>

class CancelFlag {
public:
    CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    void raise() const
    {
        flag_->store(true, std::memory_order_relaxed);
        flag_->notify_all();
    }
    bool is_raised() const { return flag_->load(std::memory_order_relaxed); }
    // Blocks until the flag is raised, for a worker with nothing else to do.
    void wait_raised() const { flag_->wait(false, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};
