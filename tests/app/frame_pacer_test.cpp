#include "app/frame_pacer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FramePacer, ShowsAFrameOnlyWhenTheScreenWouldChange)
{
    FramePacer pacer;
    EXPECT_TRUE(should_show(pacer, {.signature = 7, .damaged = true})); // the first frame
    EXPECT_FALSE(should_show(pacer, {.signature = 7}));                  // the same pixels
    EXPECT_TRUE(should_show(pacer, {.signature = 7, .damaged = true}));  // the screen lost them
    EXPECT_TRUE(should_show(pacer, {.signature = 8}));                   // new pixels
    EXPECT_TRUE(should_show(pacer, {.signature = 8, .every_frame = true}));
}

TEST(FramePacer, SkipsOneLayoutFrameButNeverTwoInARow)
{
    FramePacer pacer;
    EXPECT_FALSE(should_show(pacer, {.signature = 1, .still_hidden = true, .damaged = true}));
    EXPECT_TRUE(should_show(pacer, {.signature = 2, .still_hidden = true, .damaged = true}));
    EXPECT_FALSE(should_show(pacer, {.signature = 3, .still_hidden = true}));
    EXPECT_TRUE(should_show(pacer, {.signature = 4}));
    // A test reading every frame sees the layout frame too.
    EXPECT_TRUE(should_show(pacer, {.signature = 5, .still_hidden = true, .every_frame = true}));
}

TEST(FramePacer, WaitsWhatWasAskedAndSettlesAfterInputOnly)
{
    FramePacer pacer;
    EXPECT_EQ(next_wait(pacer, std::nullopt, std::nullopt, false), IDLE_WAIT);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 250ms);
    EXPECT_EQ(next_wait(pacer, 250ms, 16ms, false), 16ms);
    EXPECT_EQ(next_wait(pacer, 16ms, 250ms, false), 16ms);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, true), 0ms); // a new window shows at once

    // The full wait: nothing owed.
    note_wake(pacer, 250ms, 250ms, 0);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 250ms);

    // A worker's wake cut it short: one frame, no settling.
    note_wake(pacer, 10ms, 250ms, 1);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 250ms);

    // Input cut it short (no new wake): two frames at once, then the delay.
    note_wake(pacer, 10ms, 250ms, 1);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 0ms);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 0ms);
    EXPECT_EQ(next_wait(pacer, 250ms, std::nullopt, false), 250ms);
}
