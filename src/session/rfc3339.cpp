/*
 * Formats a local date and time as RFC 3339 text and parses such text back into a UTC instant.
 * rfc3339_text writes fixed-width fields, a fraction cut to 3, 6 or 9 digits, then the offset.
 * now_rfc3339 feeds it the current time, split into whole seconds and nanoseconds. parse_rfc3339
 * reads the date and time at fixed positions with read_digits and has_char, then an optional
 * fraction and a required offset, and checks the calendar only after the whole text has matched.
 */
#include "session/rfc3339.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads exactly `count` ASCII digits at `at`.
std::optional<int> read_digits(std::string_view text, size_t at, size_t count)
{
    // Checked before any character is read, so a text too short for the field gives nothing
    // instead of reading past its end.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool has_char(std::string_view text, size_t at, char c)
{
    return at < text.size() && text[at] == c;
}

} // namespace

std::string rfc3339_text(const LocalTime& local, uint32_t nanoseconds)
{
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", local.year, local.month,
                               local.day, local.hour, local.minute, local.second);
    std::string text(buffer, static_cast<size_t>(length));

    // A whole number of seconds, exactly 1 000 000 000 included, adds no fraction; any other value
    // is first reduced modulo one second. For 1 500 000 the millisecond test fails and the
    // microsecond test holds, giving ".001500".
    if (nanoseconds % 1'000'000'000 != 0) {
        nanoseconds %= 1'000'000'000;
        if (nanoseconds % 1'000'000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%03u", nanoseconds / 1'000'000);
        else if (nanoseconds % 1000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%06u", nanoseconds / 1000);
        else
            length = std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
        text.append(buffer, static_cast<size_t>(length));
    }

    // The offset is written in whole minutes, taken from its absolute value, with the sign put
    // back in front: -16 200 s gives 270 minutes, written "-04:30". Any leftover seconds of the
    // offset are dropped.
    const long offset_minutes = std::labs(local.utc_offset_s) / 60;
    length = std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", local.utc_offset_s < 0 ? '-' : '+',
                           offset_minutes / 60, offset_minutes % 60);
    text.append(buffer, static_cast<size_t>(length));
    return text;
}

std::string now_rfc3339()
{
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    // Subtracting the floored second always leaves 0 to 999 999 999 nanoseconds, even before 1970,
    // because floor rounds down.
    const auto nanoseconds = duration_cast<std::chrono::nanoseconds>(now - floor<seconds>(now)).count();
    // The current instant always fits the system's calendar.
    return rfc3339_text(to_local_time(now).value(), static_cast<uint32_t>(nanoseconds));
}

std::optional<UtcInstant> parse_rfc3339(std::string_view text)
{
    using namespace std::chrono;
    const auto year = read_digits(text, 0, 4);
    const auto month = read_digits(text, 5, 2);
    const auto day = read_digits(text, 8, 2);
    if (!year || !month || !day || !has_char(text, 4, '-') || !has_char(text, 7, '-'))
        return std::nullopt;
    if (!has_char(text, 10, 'T') && !has_char(text, 10, 't') && !has_char(text, 10, ' '))
        return std::nullopt;
    const auto hour = read_digits(text, 11, 2);
    const auto minute = read_digits(text, 14, 2);
    const auto second = read_digits(text, 17, 2);
    if (!hour || !minute || !second || !has_char(text, 13, ':') || !has_char(text, 16, ':'))
        return std::nullopt;

    size_t at = 19;
    uint32_t nanoseconds = 0;
    // Each digit is weighted by a scale that starts at 100 000 000, so ".25" gives 200 000 000 +
    // 50 000 000 = 250 000 000. Digits past the ninth are still read, so that the end-of-text
    // check below passes.
    if (has_char(text, at, '.')) {
        ++at;
        size_t digits = 0;
        uint32_t scale = 100'000'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (digits < 9) {
                nanoseconds += static_cast<uint32_t>(text[at] - '0') * scale;
                scale /= 10;
            }
            ++digits;
            ++at;
        }
        if (digits == 0)
            return std::nullopt;
    }

    long offset_s = 0;
    if (has_char(text, at, 'Z') || has_char(text, at, 'z')) {
        ++at;
    } else if (has_char(text, at, '+') || has_char(text, at, '-')) {
        const auto offset_hour = read_digits(text, at + 1, 2);
        const auto offset_minute = read_digits(text, at + 4, 2);
        if (!offset_hour || !offset_minute || !has_char(text, at + 3, ':') || *offset_hour > 23 ||
            *offset_minute > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together: "-05:30" gives -19 800 s.
        offset_s = (*offset_hour * 3600L + *offset_minute * 60L) * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // 60 is a leap second; the instant then equals the next second's start.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const int64_t days = sys_days(date).time_since_epoch().count();
    // Subtracting the offset turns local time into UTC, so "2025-03-14T09:05:00+01:00" gives
    // 08:05:00 that day. A second of 60 adds one more second to :59, which lands on the start of
    // the next minute.
    return UtcInstant{days * 86'400 + *hour * 3600 + *minute * 60 + *second - offset_s, nanoseconds};
}
