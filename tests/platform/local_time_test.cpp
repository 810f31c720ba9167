#include "platform/local_time.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

std::chrono::system_clock::time_point at(std::chrono::sys_days day, std::chrono::seconds time)
{
    return std::chrono::system_clock::time_point(day) + time;
}

} // namespace

TEST(LocalTime, FollowsTheZoneAndItsDaylightSaving)
{
    using namespace std::chrono;
    struct Case {
        const char* tz;
        system_clock::time_point instant;
        LocalTime expected;
    };
    // POSIX zone rules, so the test needs no time zone database.
    const char* paris = "CET-1CEST,M3.5.0,M10.5.0/3";
    const Case cases[] = {
        {paris, at(2025y / 3 / 30, 59min + 59s), {2025, 3, 30, 1, 59, 59, 3600}},
        {paris, at(2025y / 3 / 30, 1h), {2025, 3, 30, 3, 0, 0, 7200}},
        {paris, at(2024y / 12 / 31, 23h + 30min), {2025, 1, 1, 0, 30, 0, 3600}},
        {"<-05>5", at(2025y / 1 / 1, 2h), {2024, 12, 31, 21, 0, 0, -18000}},
        // Before the epoch, a fraction of a second still belongs to the second before.
        {"UTC0", at(1970y / 1 / 1, 0s) - milliseconds(500), {1969, 12, 31, 23, 59, 59, 0}},
    };
    {
        ScopedEnv env;
        for (const Case& c : cases) {
            env.set("TZ", c.tz);
            auto local = to_local_time(c.instant);
            ASSERT_TRUE(local) << c.tz;
            EXPECT_EQ(local->year, c.expected.year) << c.tz;
            EXPECT_EQ(local->month, c.expected.month) << c.tz;
            EXPECT_EQ(local->day, c.expected.day) << c.tz;
            EXPECT_EQ(local->hour, c.expected.hour) << c.tz;
            EXPECT_EQ(local->minute, c.expected.minute) << c.tz;
            EXPECT_EQ(local->second, c.expected.second) << c.tz;
            EXPECT_EQ(local->utc_offset_s, c.expected.utc_offset_s) << c.tz;
        }
    }
    tzset();
}
