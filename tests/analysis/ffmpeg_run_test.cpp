/*
 * Checks when loudness_args limits volumedetect to a window: with no duration, or one up to
 * 900,000 ms, the whole track is read, and beyond that 600 s are read from a later start.
 */
#include "analysis/ffmpeg_run.h"

#include <gtest/gtest.h>

TEST(FfmpegRun, LoudnessIsMeasuredOverAWindowOnlyBeyondFifteenMinutes)
{
    const std::vector<std::string> tail = {"-i", "v.mkv", "-map", "0:a:2", "-vn", "-af", "volumedetect", "-f", "null",
                                           "-"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(loudness_args("v.mkv", 2, std::nullopt), with({"-hide_banner", "-nostats"}));
    EXPECT_EQ(loudness_args("v.mkv", 2, 900'000), with({"-hide_banner", "-nostats"}));
    // Both starts are a fifth of the duration in whole seconds: 900.001 s gives 180 and 10,800 s
    // gives 2160.
    EXPECT_EQ(loudness_args("v.mkv", 2, 900'001), with({"-hide_banner", "-nostats", "-ss", "180", "-t", "600"}));
    EXPECT_EQ(loudness_args("v.mkv", 2, 10'800'000), with({"-hide_banner", "-nostats", "-ss", "2160", "-t", "600"}));
}
