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
//
// A job with progress events and one final event (Done or Failed) starts
// through start_job, which owns what every such job shares:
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
#include "sync/worker_thread.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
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

// How a job ended. Done and Failed reach the window as the final event;
// a cancelled job's final event is Failed with its cancel sentence; a job
// whose window has gone sends nothing more.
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

// What a job's body reports through: sends one event, followed by a repaint
// request; false once the window has dropped its end, after which nothing
// more is sent.
template <typename Event>
using JobProgress = std::function<bool(Event)>;

// The job's thread: the body, then exactly one final event unless the
// window has gone. Event has the variants Event::Done{outcome} and
// Event::Failed{sentence}; the body returns expected<outcome, sentence>. An
// exception escaping the body becomes Failed with "Erreur inattendue : " and
// its text, or `unexpected_text` when it has none.
template <typename Event, typename Body>
void run_job(const EventSink<Event>& sink, const CancelFlag& cancel, Body& body, const std::string& unexpected_text)
{
    bool window_gone = false;
    const JobProgress<Event> progress = [&](Event event) {
        if (!window_gone && !sink.send(std::move(event)))
            window_gone = true;
        return !window_gone;
    };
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
    switch (job_ending(window_gone, done.has_value(), cancel.is_raised())) {
    case JobEnding::Done:
        (void)sink.send(std::move(*done));
        break;
    case JobEnding::Failed:
    case JobEnding::Cancelled:
        (void)sink.send(Event{typename Event::Failed{std::move(failure)}});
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
