/*
 * Checks the RFC 3339 text functions. rfc3339_text formats a broken-down local time with its
 * nanoseconds and offset. now_rfc3339 stamps the current time in the zone that TZ sets.
 * parse_rfc3339 turns text into whole seconds since 1970 plus a non-negative count of nanoseconds.
 * The now test ties writer and parser together by reading the writer's own output back.
 */
#include "session/rfc3339.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

TEST(Rfc3339, WritesTheFewestFractionDigitsAndTheOffset)
{
    // The last field is the offset east of UTC in seconds: 3600 is written +01:00, and
    // -(3*3600+30*60) gives -03:30.
    const LocalTime winter{2025, 3, 4, 9, 5, 7, 3600};
    struct Case {
        LocalTime local;
        uint32_t nanoseconds;
        const char* expected;
    };
    // Fractions come in groups of three digits, as few as keep every nonzero digit: 250000000 ns
    // gives .250, 123456000 gives .123456, and 123456700 needs all nine.
    const Case cases[] = {
        {winter, 0, "2025-03-04T09:05:07+01:00"},
        {winter, 250'000'000, "2025-03-04T09:05:07.250+01:00"},
        {winter, 1'000'000, "2025-03-04T09:05:07.001+01:00"},
        {winter, 123'456'000, "2025-03-04T09:05:07.123456+01:00"},
        {winter, 123'456'700, "2025-03-04T09:05:07.123456700+01:00"},
        {winter, 1, "2025-03-04T09:05:07.000000001+01:00"},
        {{2024, 12, 31, 23, 59, 59, 0}, 0, "2024-12-31T23:59:59+00:00"},
        {{2024, 1, 1, 0, 0, 0, -(3 * 3600 + 30 * 60)}, 0, "2024-01-01T00:00:00-03:30"},
        {{2024, 1, 1, 0, 0, 0, 5 * 3600 + 45 * 60}, 0, "2024-01-01T00:00:00+05:45"},
        {{987, 1, 1, 0, 0, 0, 0}, 0, "0987-01-01T00:00:00+00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rfc3339_text(c.local, c.nanoseconds), c.expected);
}

TEST(Rfc3339, NowIsLocalTimeThatReadsBackAsNow)
{
    ScopedEnv env;
    env.set("TZ", "UTC0");
    const auto before = std::chrono::system_clock::now();
    const std::string text = now_rfc3339();
    const auto after = std::chrono::system_clock::now();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << text;

    const auto instant = parse_rfc3339(text);
    ASSERT_TRUE(instant.has_value()) << text;
    // The parsed instant is rebuilt as a clock time point so that it can be compared with the two
    // readings taken around the call.
    const auto read = std::chrono::sys_seconds(std::chrono::seconds(instant->seconds)) +
                      std::chrono::nanoseconds(instant->nanoseconds);
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);

    // In a POSIX TZ value the sign counts westward, so XYZ-05:30 is five and a half hours east of
    // UTC and the text must end in +05:30.
    env.set("TZ", "XYZ-05:30");
    EXPECT_TRUE(now_rfc3339().ends_with("+05:30")) << now_rfc3339();
}

TEST(Rfc3339, ParsesInstants)
{
    struct Case {
        const char* text;
        int64_t seconds;
        uint32_t nanoseconds;
    };
    // Seconds round toward the past and nanoseconds always add forward, so 23:59:59.5 just before
    // 1970 is -1 plus 500000000. The two October times differ by 1800 s once their offsets are
    // taken off, and the leap second 23:59:60 reads as the next midnight.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0},
        {"1970-01-01T01:00:00+01:00", 0, 0},
        {"1970-01-01t00:00:00z", 0, 0},
        {"1970-01-01 00:00:00-00:00", 0, 0},
        {"1969-12-31T23:59:59.5Z", -1, 500'000'000},
        {"2000-03-01T00:00:00Z", 951'868'800, 0},
        {"2024-02-29T12:00:00.123456789+00:00", 1'709'208'000, 123'456'789},
        {"2024-02-29T12:00:00.1234567891234-00:00", 1'709'208'000, 123'456'789},
        {"2024-10-27T02:40:00+02:00", 1'729'989'600, 0},
        {"2024-10-27T02:10:00+01:00", 1'729'991'400, 0},
        {"2016-12-31T23:59:60Z", 1'483'228'800, 0},
    };
    for (const Case& c : cases) {
        const auto instant = parse_rfc3339(c.text);
        ASSERT_TRUE(instant.has_value()) << c.text;
        EXPECT_EQ(instant->seconds, c.seconds) << c.text;
        EXPECT_EQ(instant->nanoseconds, c.nanoseconds) << c.text;
    }

    // Each refused text breaks one rule: a missing seconds field or offset, an offset without a
    // colon or without minutes, an empty fraction, trailing text, an impossible date, hour, minute
    // or offset, seconds past 60, a year that is not four plain digits, or a bad separator.
    const char* refused[] = {
        "", "hier", "2025-03-14", "2025-03-14T09:05:00", "2025-03-14T09:05+01:00", "2025-03-14T09:05:00+0100",
        "2025-03-14T09:05:00+01", "2025-03-14T09:05:00.+01:00", "2025-03-14T09:05:00+01:00 ", "2025-03-14T09:05:00Zz",
        "2025-02-29T00:00:00Z", "2025-04-31T00:00:00Z", "2025-13-01T00:00:00Z", "2025-00-01T00:00:00Z",
        "2025-03-14T24:00:00Z", "2025-03-14T09:60:00Z", "2025-03-14T09:05:61Z", "2025-03-14T09:05:00+24:00",
        "2025-03-14T09:05:00+01:60", "25-03-14T09:05:00Z", "2025/03/14T09:05:00Z", "+2025-03-14T09:05:00Z",
        "2025-03-14X09:05:00Z",
    };
    for (const char* text : refused)
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
}
