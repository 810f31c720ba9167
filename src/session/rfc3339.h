// Start times as session files store them: RFC 3339 text in the computer's
// local time with its offset from UTC ("2025-03-14T09:05:00.250+01:00").
//
//   record.started_at = now_rfc3339();
//   std::optional<UtcInstant> when = parse_rfc3339(record.started_at);
//
// The text alone does not order sessions: around a daylight-saving change
// "02:40+02:00" is older than "02:10+01:00". Listings compare the parsed
// instants. Any thread may call these.
#pragma once

#include "platform/local_time.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An instant on the UTC time line, to the nanosecond.
struct UtcInstant {
    int64_t seconds = 0;      // since 1970-01-01T00:00:00Z, leap seconds not counted
    uint32_t nanoseconds = 0; // 0 to 999 999 999

    auto operator<=>(const UtcInstant&) const = default;
};

// "YYYY-MM-DDTHH:MM:SS", then the fraction of the second in the fewest of
// 3, 6 or 9 digits that hold it exactly (none when it is zero), then the
// offset as "+HH:MM" or "-HH:MM" (UTC itself is "+00:00", never "Z").
std::string rfc3339_text(const LocalTime& local, uint32_t nanoseconds);

// The current local date and time in that form.
std::string now_rfc3339();

// The instant an RFC 3339 date and time names: four-digit year, "T" (or "t"
// or a space), a fraction of any length (digits past the ninth are dropped),
// and "Z" or a "+HH:MM"/"-HH:MM" offset. Nothing when the text is not in
// that form or names an impossible date or time (2025-02-30, 24:00).
std::optional<UtcInstant> parse_rfc3339(std::string_view text);
