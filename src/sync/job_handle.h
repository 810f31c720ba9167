// What the window keeps of a running cancellable job (a transcription, an AI
// formatting, an update check, an OBS installation): the receiving end of
// the job's events, the job's stop request and its thread, which the
// program's exit stops and waits for a bounded time.
//
//     JobHandle<AnalysisEvent> job = start_analysis_job(params, repaint);
//     while (auto event = job.events.try_receive()) show(*event);   // once per frame
//     job.cancel.raise();                                            // "Annuler"
//
// Dropping the handle closes the channel and raises the cancel flag: a job
// nobody follows any more stops at its next check point (its child programs
// within 200 ms) instead of working on beside a newer job on the same files.
// Raising the flag of a job that has already ended changes nothing.
#pragma once

#include "sync/cancel_flag.h"
#include "sync/channel.h"
#include "sync/worker_thread.h"

#include <utility>

// Raises a flag when dropped; a move hands that duty to the new owner.
class CancelOnDrop {
public:
    explicit CancelOnDrop(CancelFlag flag) : flag_(std::move(flag)) {}
    CancelOnDrop(const CancelOnDrop&) = delete;
    CancelOnDrop& operator=(const CancelOnDrop&) = delete;
    CancelOnDrop(CancelOnDrop&& other) noexcept : flag_(other.flag_), armed_(std::exchange(other.armed_, false)) {}
    CancelOnDrop& operator=(CancelOnDrop&& other) noexcept
    {
        if (this != &other) {
            raise();
            flag_ = other.flag_;
            armed_ = std::exchange(other.armed_, false);
        }
        return *this;
    }
    ~CancelOnDrop() { raise(); }

private:
    void raise()
    {
        if (armed_)
            flag_.raise();
        armed_ = false;
    }

    CancelFlag flag_; // copies share one atomic, so the copy here is the job's own flag
    bool armed_ = true;
};

template <typename Event>
struct JobHandle {
    Receiver<Event> events;
    CancelFlag cancel;
    WorkerThread thread;
    CancelOnDrop cancel_on_drop{cancel};
};
