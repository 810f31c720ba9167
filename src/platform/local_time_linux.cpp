#include "platform/local_time.h"

#include <ctime>

std::optional<LocalTime> to_local_time(std::chrono::system_clock::time_point instant)
{
    using namespace std::chrono;
    // floor, not the default truncation, so that 0.5 s before the epoch is
    // still in the previous second.
    const std::time_t seconds = floor<std::chrono::seconds>(instant).time_since_epoch().count();
    // localtime_r alone keeps the zone it first read; tzset reads TZ and the
    // system's zone file again.
    tzset();
    std::tm fields {};
    if (localtime_r(&seconds, &fields) == nullptr)
        return std::nullopt;
    LocalTime local;
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    local.utc_offset_s = fields.tm_gmtoff;
    return local;
}

LocalTime local_time_now()
{
    // The current instant is always within the calendar's range.
    return to_local_time(std::chrono::system_clock::now()).value();
}
