/*
 * Tests LatestResult, which runs requested work on a helper thread and keeps the last successful
 * result. A result becomes visible only through poll, which returns true once per new result;
 * latest then keeps returning it. While a run is under way, only the newest waiting request runs
 * next, and a throwing run leaves the previous result. A finished run wakes the repaint target
 * unless asked not to, and a replaced request passes its wake on to its replacement.
 */
#include "sync/latest_result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(LatestResult, RunsOffTheCallerAndKeepsTheNewestResult)
{
    std::atomic<int> wakes = 0;
    RepaintTarget target = open_repaint_target([&] { ++wakes; });
    LatestResult<int> runner{RepaintHandle(target)};
    EXPECT_FALSE(runner.poll());
    EXPECT_FALSE(runner.latest());

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The work blocks on the shared future, so the checks below find the runner busy. The future
    // is captured by value so that it stays valid on the helper thread.
    runner.request([released] {
        released.wait();
        return 1;
    });
    // The caller goes on while the work is held: nothing is there yet.
    EXPECT_TRUE(runner.busy());
    EXPECT_FALSE(runner.poll());
    // wait_idle returns false when the run has not ended within the time given.
    EXPECT_FALSE(runner.wait_idle(20ms));

    release.set_value();
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_FALSE(runner.busy());
    EXPECT_FALSE(runner.latest()); // until the caller polls
    EXPECT_TRUE(runner.poll());
    EXPECT_EQ(runner.latest(), 1);
    // A run requested with the default wake asks the target to repaint once it finishes.
    EXPECT_GE(wakes, 1);
    EXPECT_FALSE(runner.poll()); // taken once
    EXPECT_EQ(runner.latest(), 1);
    close_repaint_target(target);
}

TEST(LatestResult, OnlyTheNewestWaitingRequestRunsAfterTheOneUnderWay)
{
    LatestResult<std::string> runner;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::vector<std::string> ran; // written by the helper only, read after wait_idle
    runner.request([&, released] {
        started.set_value();
        released.wait();
        ran.push_back("first");
        return std::string("first");
    });
    // Waiting until the first run has started makes sure the next two requests queue behind it
    // rather than running first.
    started.get_future().wait();
    for (const char* name : {"second", "third"})
        runner.request([&, name] {
            ran.push_back(name);
            return std::string(name);
        });
    release.set_value();
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(runner.poll());
    EXPECT_EQ(runner.latest(), "third");
}

TEST(LatestResult, AFailingRunKeepsThePreviousResultAndTheRunnerGoesOn)
{
    LatestResult<int> runner;
    runner.request([] { return 7; });
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_TRUE(runner.poll());
    // The exception does not escape the runner; the next poll reports no new result.
    runner.request([]() -> int { throw std::runtime_error("disque"); });
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_FALSE(runner.poll());
    EXPECT_EQ(runner.latest(), 7);
    runner.request([] { return 8; });
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_TRUE(runner.poll());
    EXPECT_EQ(runner.latest(), 8);
}

TEST(LatestResult, DroppingTheRunnerLeavesARunToEndAlone)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ended;
    {
        LatestResult<int> runner;
        // The runner is destroyed while this run still waits; the run must then carry on alone
        // after release.
        runner.request([released, &ended] {
            released.wait();
            ended.set_value();
            return 1;
        });
    }
    release.set_value();
    // ended becomes ready only if the run went on after the runner was gone.
    EXPECT_EQ(ended.get_future().wait_for(10s), std::future_status::ready);
}

TEST(LatestResult, OnlyARunAskedToWakeTheWindowRequestsARepaint)
{
    std::atomic<int> wakes = 0;
    RepaintTarget target = open_repaint_target([&] { ++wakes; });
    LatestResult<int> runner{RepaintHandle(target)};
    // WakeWindow::No stores the result without any repaint request.
    runner.request([] { return 1; }, WakeWindow::No);
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(runner.poll()); // the result is there for the next frame all the same
    EXPECT_EQ(runner.latest(), 1);

    runner.request([] { return 2; });
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_EQ(wakes, 1);
    close_repaint_target(target);
}

// A request that waits behind a run under way and is replaced before its
// turn: the window still gets the wake it was promised, from the newer run.
TEST(LatestResult, AReplacedWaitingRequestPassesItsWakeOn)
{
    struct Case {
        const char* name;
        WakeWindow waiting;     // the request that waits first
        WakeWindow replacement; // the one that takes its place
        int wakes;
    };
    const Case cases[] = {
        {"wake replaced by no wake", WakeWindow::Yes, WakeWindow::No, 1},
        {"no wake replaced by a wake", WakeWindow::No, WakeWindow::Yes, 1},
        {"neither wakes", WakeWindow::No, WakeWindow::No, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> wakes = 0;
        RepaintTarget target = open_repaint_target([&] { ++wakes; });
        LatestResult<int> runner{RepaintHandle(target)};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> started;
        // The first run is held and asks for no wake of its own, so every wake counted comes from
        // the two later requests.
        runner.request([released, &started] {
            started.set_value();
            released.wait();
            return 1;
        }, WakeWindow::No);
        started.get_future().wait();
        runner.request([] { return 2; }, c.waiting);
        // Request 2 is replaced before its turn, and request 3 runs carrying either wake. As the
        // expected counts show, there is one wake if either request asked for it and none
        // otherwise.
        runner.request([] { return 3; }, c.replacement);
        release.set_value();
        ASSERT_TRUE(runner.wait_idle(10s));
        EXPECT_EQ(wakes, c.wakes);
        EXPECT_TRUE(runner.poll());
        EXPECT_EQ(runner.latest(), 3);
        close_repaint_target(target);
    }
}
