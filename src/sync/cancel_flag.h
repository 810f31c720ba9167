// A cancellable job's stop request: created with the job, raised by the
// window, read by the job and by every child-process runner it starts.
// Copies share one atomic flag, so any thread may raise or read it.
#pragma once

#include <atomic>
#include <memory>

class CancelFlag {
public:
    CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

    void raise() const { flag_->store(true, std::memory_order_relaxed); }
    bool is_raised() const { return flag_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};
