// What the window keeps of a running cancellable job (a transcription, an AI
// formatting, an update check or download, an OBS installation): the
// receiving end of the job's events, the job's stop request and its thread,
// which the program's exit stops and waits for a bounded time.
//
//     JobHandle<AnalysisEvent> job = start_analysis_job(params, repaint);
//     for (AnalysisEvent& event : take_job_events(job.events, closed_text)) show(event);   // once per frame
//     job.cancel.raise();                                                                  // "Annuler"
//
// Dropping the handle closes the channel and raises the cancel flag: a job
// nobody follows any more stops at its next check point (its child programs
// within 200 ms) instead of working on beside a newer job on the same files.
// Raising the flag of a job that has already ended changes nothing. A window
// that lets a job go hands its thread to DroppedJobs (drop_job), so that the
// program's exit still waits for it.
//
// A job sends progress events, then exactly one final event that says how it
// ended: Event::Done{outcome}, Event::Failed{sentence} or Event::Cancelled{}
// (the window words a cancel itself). start_job owns what every such job
// shares:
//
//     return start_job<AnalysisEvent>(repaint, "Erreur inattendue pendant la transcription.",
//         [params](const CancelFlag& cancel, const JobProgress<AnalysisEvent>& progress) {
//             return run_analysis(params, cancel, progress);   // expected<Outcome, sentence>
//         });
#pragma once

#include "sync/cancel_flag.h"
#include "sync/channel.h"
#include "sync/event_sink.h"
#include "sync/repaint.h"
#include "sync/variant_record.h"
#include "sync/worker_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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

// How a job ended. Done, Failed and Cancelled reach the window as the final
// event; a job whose window has gone sends nothing more.
enum class JobEnding : uint8_t { Done, Failed, Cancelled, WindowGone };

// The ending of a job whose body has returned (or thrown): WindowGone once a
// send has failed, else Done with an outcome, else Cancelled once the flag
// is raised, else Failed.
inline JobEnding job_ending(bool window_gone, bool has_outcome, bool cancel_raised)
{
    if (window_gone)
        return JobEnding::WindowGone;
    if (has_outcome)
        return JobEnding::Done;
    return cancel_raised ? JobEnding::Cancelled : JobEnding::Failed;
}

// What a job's body reports through, on the job's thread: sends one event,
// followed by a repaint request; false once the window has dropped its end,
// after which nothing more is sent. Copies (a download's progress callback
// holds one) share what they learnt of the window's departure. Any callable
// taking an event and returning bool converts to one, so tests can pass a
// lambda.
template <typename Event>
class JobProgress {
public:
    template <typename Send>
        requires std::is_invocable_r_v<bool, Send&, Event>
    JobProgress(Send send) : send_(std::move(send)) // NOLINT: converting on purpose
    {
    }

    // Not inlined: g++ 12 takes the variant moved through it for possibly
    // uninitialised at each caller, a known false positive.
    [[gnu::noinline]] bool operator()(Event event) const
    {
        if (!window_gone() && !send_(std::move(event)))
            window_gone_->store(true, std::memory_order_relaxed);
        return !window_gone();
    }

    // True once a send has failed: the body should return at once.
    bool window_gone() const { return window_gone_->load(std::memory_order_relaxed); }

private:
    std::function<bool(Event)> send_;
    std::shared_ptr<std::atomic<bool>> window_gone_ = std::make_shared<std::atomic<bool>>(false);
};

// What a body returns when it stops because its window has gone: the job
// then ends as WindowGone whatever the body returned, and nobody reads it.
inline std::unexpected<std::string> window_gone_stop()
{
    return std::unexpected(std::string());
}

// The thread of a job: the body, then exactly one final event unless the
// window has gone. The body returns expected<outcome, sentence>. An
// exception escaping it becomes Failed with "Erreur inattendue : " and its
// text, or `unexpected_text` when it has none.
template <typename Event, typename Body>
void run_job(const EventSink<Event>& sink, const CancelFlag& cancel, Body& body, const std::string& unexpected_text)
{
    const JobProgress<Event> progress([&sink](Event event) { return sink.send(std::move(event)); });
    std::optional<Event> done;
    std::string failure;
    try {
        auto outcome = body(cancel, progress);
        if (outcome)
            done.emplace(Event{typename Event::Done{std::move(*outcome)}});
        else
            failure = std::move(outcome.error());
    } catch (const std::exception& error) {
        failure = std::string("Erreur inattendue : ") + error.what();
    } catch (...) {
        failure = unexpected_text;
    }
    switch (job_ending(progress.window_gone(), done.has_value(), cancel.is_raised())) {
    case JobEnding::Done:
        (void)sink.send(std::move(*done));
        break;
    case JobEnding::Failed:
        (void)sink.send(Event{typename Event::Failed{std::move(failure)}});
        break;
    case JobEnding::Cancelled:
        (void)sink.send(Event{typename Event::Cancelled{}});
        break;
    case JobEnding::WindowGone:
        break;
    }
}

// Starts the body on a thread of its own with a new channel and a new cancel
// flag, and returns at once with the window's handle.
template <typename Event, typename Body>
JobHandle<Event> start_job(RepaintHandle repaint, std::string unexpected_text, Body body)
{
    auto [sender, receiver] = make_channel<Event>();
    CancelFlag cancel;
    WorkerThread thread = WorkerThread::start([sink = EventSink<Event>{std::move(sender), std::move(repaint)}, cancel,
                                               body = std::move(body),
                                               unexpected_text = std::move(unexpected_text)]() mutable {
        run_job<Event>(sink, cancel, body, unexpected_text);
    });
    return JobHandle<Event>{std::move(receiver), cancel, std::move(thread)};
}

// The three final events, which every job's event type names Done, Failed
// and Cancelled.
template <typename Outcome>
struct JobDone {
    Outcome outcome;
    bool operator==(const JobDone&) const = default;
};
struct JobFailed {
    std::string text; // ready to show
    bool operator==(const JobFailed&) const = default;
};
// Stopped by its cancel flag; the window words it.
struct JobCancelled {
    bool operator==(const JobCancelled&) const = default;
};

// The events of a job that reports nothing before its end (an update check,
// the installer's download).
template <typename Outcome>
struct JobEndEvent {
    using Done = JobDone<Outcome>;
    using Failed = JobFailed;
    using Cancelled = JobCancelled;

    std::variant<Done, Failed, Cancelled> value;

    bool operator==(const JobEndEvent&) const = default;
};

// True for a job's final event.
template <typename Event>
bool is_job_end(const Event& event)
{
    return is<typename Event::Done>(event) || is<typename Event::Failed>(event) ||
           is<typename Event::Cancelled>(event);
}

// The window's one drain of a job's channel, once per frame: the waiting
// events without waiting, in order, up to and including the final one. A
// channel closed before its final event gives Failed with `closed_text`: the
// job stopped abnormally.
template <typename Event>
std::vector<Event> take_job_events(Receiver<Event>& events, const char* closed_text)
{
    std::vector<Event> taken;
    while (true) {
        Event event;
        const ReceiveStatus status = events.poll(event);
        if (status == ReceiveStatus::Empty)
            break;
        if (status == ReceiveStatus::Closed)
            event = Event{typename Event::Failed{closed_text}};
        const bool last = is_job_end(event);
        taken.push_back(std::move(event));
        if (last)
            break;
    }
    return taken;
}

// The threads of jobs the window has let go (replaced, cleared, or ended and
// read), which may still be running: a job ignoring its flag, a first-time
// download that reads none. The program's exit stops and waits for them
// beside the jobs it still follows, so no job thread runs on while the
// process ends.
struct DroppedJobs {
    struct Job {
        CancelFlag cancel;
        WorkerThread thread;
    };
    std::vector<Job> jobs;
};

// Keeps a thread the window lets go; threads that have ended are forgotten.
inline void keep_dropped(DroppedJobs& dropped, CancelFlag cancel, WorkerThread thread)
{
    std::erase_if(dropped.jobs,
                  [](DroppedJobs::Job& job) { return job.thread.wait_for(std::chrono::milliseconds(0)); });
    cancel.raise();
    dropped.jobs.push_back(DroppedJobs::Job{std::move(cancel), std::move(thread)});
}

// Lets the job go: its flag is raised (as dropping the handle does), its
// thread kept in `dropped`, and the handle emptied. Nothing when empty.
template <typename Event>
void drop_job(std::optional<JobHandle<Event>>& handle, DroppedJobs& dropped)
{
    if (!handle)
        return;
    keep_dropped(dropped, handle->cancel, std::move(handle->thread));
    handle.reset();
}
