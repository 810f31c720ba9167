// The computer's local time: calendar fields of an instant in the time zone
// the system is set to, read afresh at each call so that a zone changed
// while the program runs is followed.
//
//   LocalTime now = local_time_now();
//   // now.year, now.month (1-12), now.day (1-31), now.utc_offset_s ...
//
// Any thread may call these.
#pragma once

#include <chrono>
#include <optional>

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    int second = 0; // 0 to 60 (a leap second)
    long utc_offset_s = 0; // local time minus UTC, daylight saving included
};

// The local calendar fields of an instant, to the whole second (toward the
// past). None only when the year does not fit the system's calendar type,
// billions of years away from now.
[[nodiscard]] std::optional<LocalTime> to_local_time(std::chrono::system_clock::time_point instant);

// The local calendar fields of the current instant.
LocalTime local_time_now();
