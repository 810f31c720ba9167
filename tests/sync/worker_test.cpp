/*
 * Tests three thread-support pieces. Repaint handles, copies included, call the target's callback
 * until the target is closed, and a default handle does nothing. An EventSink sends over its
 * channel and requests a repaint on each send, returning false once the receiver is gone. A
 * WorkerThread's wait_for is bounded by its timeout.
 */
#include "sync/event_sink.h"
#include "sync/repaint.h"
#include "sync/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

TEST(Repaint, WakesUntilTheTargetIsClosed)
{
    std::atomic<int> wakes = 0;
    RepaintTarget target = open_repaint_target([&] { ++wakes; });
    RepaintHandle handle(target);
    RepaintHandle copy = handle;
    handle.request_repaint();
    copy.request_repaint();
    // Each request calls the callback before returning, on this thread, so the count is exact
    // right away.
    EXPECT_EQ(wakes, 2);

    close_repaint_target(target);
    copy.request_repaint();
    EXPECT_EQ(wakes, 2);
    RepaintHandle().request_repaint(); // a default handle does nothing
}

TEST(EventSink, SendsThenRepaintsAndTellsWhenNobodyListens)
{
    std::atomic<int> wakes = 0;
    RepaintTarget target = open_repaint_target([&] { ++wakes; });
    auto [sender, receiver] = make_channel<int>();
    EventSink<int> sink{std::move(sender), RepaintHandle(target)};

    EXPECT_TRUE(sink.send(7));
    EXPECT_EQ(receiver.try_receive(), 7);
    EXPECT_EQ(wakes, 1);

    receiver.close();
    EXPECT_FALSE(sink.send(8));
    // The repaint is requested even when the send fails, so the count goes from 1 to 2.
    EXPECT_EQ(wakes, 2);
}

TEST(WorkerThread, WaitIsBoundedAndSeesTheEnd)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerThread thread = WorkerThread::start([released] { released.wait(); });

    EXPECT_FALSE(thread.wait_for(20ms));
    EXPECT_FALSE(thread.is_finished());
    release.set_value();
    EXPECT_TRUE(thread.wait_for(10s));
    EXPECT_TRUE(thread.is_finished());
    EXPECT_TRUE(WorkerThread().wait_for(0ms)); // never started counts as done
}
