// Following a job in tests as the window does, without guessing how long it
// takes: a transcription's or a formatting's child programs run at idle
// priority, so on a busy machine they may wait far longer for the CPU than
// they run.
//
//     JobHandle<AnalysisEvent> job = start_analysis_job(params, RepaintHandle{});
//     std::vector<AnalysisEvent> events = job_events(job);
//     ASSERT_TRUE(is<AnalysisEvent::Done>(events.back()));
//
// A job that hangs is left to the test runner's time limit.
#pragma once

#include "sync/job_handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Every event of the job, in order: waits as long as the job runs, up to its
// final event or the closing of its channel, then for the thread's end,
// which is all that is left after the final event and is bounded. Events
// sent after the final one are kept, for the test to see them. `on_event`
// sees each event as it comes and may raise the job's flag.
template <typename Event>
std::vector<Event> job_events(JobHandle<Event>& job,
                              const std::function<void(const Event&, const CancelFlag&)>& on_event = {})
{
    std::vector<Event> events;
    while (std::optional<Event> event = job.events.receive()) {
        const bool last = is_job_end(*event);
        if (on_event)
            on_event(*event, job.cancel);
        events.push_back(std::move(*event));
        if (last)
            break;
    }
    EXPECT_TRUE(job.thread.wait_for(std::chrono::seconds(10))) << "the job's thread went on after its final event";
    for (Event event; job.events.poll(event) == ReceiveStatus::Value;)
        events.push_back(std::move(event));
    return events;
}

// Waits for the thread's end however long it takes.
inline void wait_for_thread_end(WorkerThread& thread)
{
    while (!thread.wait_for(std::chrono::minutes(1))) {
    }
}
