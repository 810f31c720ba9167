/*
 * Tests start_job, which runs a body on its own thread with a cancel flag and a progress callback
 * and reports through job.events. The table checks that one progress event is followed by exactly
 * one final event. That event is Done with the result, Failed with the error or exception text, or
 * Cancelled when the flag was raised and the body then failed. The second test closes the
 * receiving end while the body waits, and checks that progress then returns false and the thread
 * still ends.
 */
#include "sync/job_handle.h"

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Holds any of the four event kinds, compared as a whole through the defaulted operator==.
struct TestEvent {
    struct Step {
        int n;
        bool operator==(const Step&) const = default;
    };
    struct Done {
        std::string outcome;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<Step, Done, Failed, Cancelled> value;
    bool operator==(const TestEvent&) const = default;
};

using Body = std::function<std::expected<std::string, std::string>(const CancelFlag&, const JobProgress<TestEvent>&)>;

// Every event of a job up to the closing of its channel.
std::vector<TestEvent> events_of(JobHandle<TestEvent>& job)
{
    std::vector<TestEvent> events;
    TestEvent event;
    // Stops at the first status other than Value, which is either the close after the final event
    // or a 30-second timeout. The job's thread is then expected to end within 10 seconds.
    while (job.events.receive_for(event, 30s) == ReceiveStatus::Value)
        events.push_back(event);
    EXPECT_TRUE(job.thread.wait_for(10s));
    return events;
}

} // namespace

TEST(StartJob, SendsTheProgressThenExactlyOneFinalEvent)
{
    struct Case {
        std::string name;
        Body body;
        TestEvent last;
    };
    const std::vector<Case> cases = {
        {"done",
         [](const CancelFlag&, const JobProgress<TestEvent>&) {
             return std::expected<std::string, std::string>("fait");
         },
         TestEvent{TestEvent::Done{"fait"}}},
        {"failed",
         [](const CancelFlag&, const JobProgress<TestEvent>&) {
             return std::expected<std::string, std::string>(std::unexpected("Échec."));
         },
         TestEvent{TestEvent::Failed{"Échec."}}},
        // A cancel is its own ending, whatever sentence the body gave.
        {"cancelled",
         [](const CancelFlag& cancel, const JobProgress<TestEvent>&) {
             cancel.raise();
             return std::expected<std::string, std::string>(std::unexpected("Arrêté."));
         },
         TestEvent{TestEvent::Cancelled{}}},
        // A cancel that came once the work was done loses nothing of it.
        {"cancelled too late",
         [](const CancelFlag& cancel, const JobProgress<TestEvent>&) {
             cancel.raise();
             return std::expected<std::string, std::string>("fait");
         },
         TestEvent{TestEvent::Done{"fait"}}},
        {"exception",
         [](const CancelFlag&, const JobProgress<TestEvent>&) -> std::expected<std::string, std::string> {
             // The expected text puts an exception's message after a fixed prefix. A throw of
             // anything else gives the fallback sentence passed to start_job.
             throw std::runtime_error("disque plein");
         },
         TestEvent{TestEvent::Failed{"Erreur inattendue : disque plein"}}},
        {"anything thrown",
         [](const CancelFlag&, const JobProgress<TestEvent>&) -> std::expected<std::string, std::string> { throw 7; },
         TestEvent{TestEvent::Failed{"Erreur inattendue pendant l'essai."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wraps each case's body so that every job first sends Step{1}, and expects that send to
        // succeed while the channel is still open.
        Body body = [&c](const CancelFlag& cancel, const JobProgress<TestEvent>& progress) {
            EXPECT_TRUE(progress(TestEvent{TestEvent::Step{1}}));
            return c.body(cancel, progress);
        };
        // The second argument is the fallback text that the "anything thrown" case expects; a
        // default RepaintHandle does nothing when asked to repaint.
        JobHandle<TestEvent> job = start_job<TestEvent>(RepaintHandle{}, "Erreur inattendue pendant l'essai.", body);
        EXPECT_EQ(events_of(job), (std::vector<TestEvent>{TestEvent{TestEvent::Step{1}}, c.last}));
    }
}

TEST(StartJob, AJobWhoseWindowHasGoneSendsNothingMore)
{
    std::promise<void> window_gone;
    std::promise<bool> later_send;
    Body body = [&](const CancelFlag&, const JobProgress<TestEvent>& progress) {
        // Blocks the body until the receiver has been closed, so both progress sends below come
        // after it.
        window_gone.get_future().wait();
        later_send.set_value(progress(TestEvent{TestEvent::Step{2}}));
        (void)progress(TestEvent{TestEvent::Step{3}});
        return std::expected<std::string, std::string>("fait");
    };
    JobHandle<TestEvent> job = start_job<TestEvent>(RepaintHandle{}, "", body);
    // Closing the receiver stands for the window going away.
    job.events.close();
    window_gone.set_value();
    // Once nobody receives, progress returns false.
    EXPECT_FALSE(later_send.get_future().get());
    EXPECT_TRUE(job.thread.wait_for(10s));
}
