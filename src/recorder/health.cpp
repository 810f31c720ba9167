#include "recorder/health.h"

#include <cmath>
#include <limits>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds warm_up = seconds(20);
constexpr milliseconds meeting_silence_limit = seconds(120);
constexpr milliseconds mic_silence_limit = seconds(30);
constexpr milliseconds no_growth_limit = seconds(15);
constexpr float meeting_sound_floor_db = -60.0f; // strictly above counts as sound
constexpr float mic_silence_db = -90.0f;         // at or below counts as silence
constexpr uint64_t low_disk_floor = 1'000'000'000;

// Whether `now - earlier` has at least `limit` whole seconds; a time before
// `earlier` never does. With millisecond durations "whole seconds at least n"
// is the plain comparison.
bool reaches(milliseconds now, milliseconds earlier, milliseconds limit)
{
    return now >= earlier && now - earlier >= limit;
}

} // namespace

std::string_view recording_warning_text(HealthWarning warning)
{
    auto index = static_cast<size_t>(warning);
    return index < RECORDING_WARNING_TEXTS.size() ? RECORDING_WARNING_TEXTS[index] : std::string_view();
}

uint64_t low_disk_threshold(double bytes_per_second)
{
    double threshold = bytes_per_second * 20.0 * 60.0;
    uint64_t count = 0;
    if (std::isnan(threshold) || threshold <= 0.0)
        count = 0;
    else if (threshold >= static_cast<double>(std::numeric_limits<uint64_t>::max()))
        count = std::numeric_limits<uint64_t>::max();
    else
        count = static_cast<uint64_t>(threshold);
    return count < low_disk_floor ? low_disk_floor : count;
}

std::vector<HealthWarning> check_recording_health(HealthTracker& tracker, milliseconds elapsed,
                                                  const HealthSample& sample)
{
    std::vector<HealthWarning> present;
    const bool warmed_up = elapsed >= warm_up;

    // The first report of the computer's sound counts as heard whatever its
    // level: a meeting joined silently is not yet a meeting gone quiet.
    if (sample.desktop) {
        if (*sample.desktop > meeting_sound_floor_db || !tracker.meeting_sound_seen)
            tracker.last_meeting_sound = elapsed;
        tracker.meeting_sound_seen = true;
    }
    if (warmed_up && tracker.meeting_sound_seen &&
        reaches(elapsed, tracker.last_meeting_sound, meeting_silence_limit))
        present.push_back(HealthWarning::NoMeetingSound);

    if (sample.mic) {
        if (*sample.mic <= mic_silence_db) {
            if (!tracker.mic_silent_since)
                tracker.mic_silent_since = elapsed;
            if (warmed_up && reaches(elapsed, *tracker.mic_silent_since, mic_silence_limit))
                present.push_back(HealthWarning::MicSilent);
        } else {
            tracker.mic_silent_since.reset(); // louder, or not a number
        }
    }

    if (sample.bytes > tracker.largest_bytes) {
        tracker.largest_bytes = sample.bytes;
        tracker.largest_bytes_at = elapsed;
    } else if (warmed_up && reaches(elapsed, tracker.largest_bytes_at, no_growth_limit)) {
        present.push_back(HealthWarning::FileNotGrowing);
    }

    if (sample.free_disk && *sample.free_disk < low_disk_threshold(sample.bytes_per_second))
        present.push_back(HealthWarning::LowDisk);
    return present;
}
