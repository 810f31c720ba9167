/*
 * Builds the readiness rows shown before a recording and measures free disk space.
 * disk_space_check turns the planned length and recording_bytes_per_second into an estimate and
 * compares it with free bytes, which free_disk_bytes usually supplies. It phrases the result with
 * format_size and hours_text. None of the functions keeps state.
 */
#include "recorder/readiness.h"

#include "platform/disk.h"
#include "text/number_text.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Converts a double to uint64_t without an undefined cast. NaN, zero and negatives give 0, and
// values at or past 2^64, the first double beyond the type's range, give the maximum.
uint64_t saturating_u64(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// "3" for a near-whole number of hours, else one decimal: "2,5".
std::string hours_text(std::chrono::nanoseconds planned)
{
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(planned);
    auto nanos = planned - whole;
    // For 2 h 30 the sum is 9000 s, so hours is 2.5; it is 0.5 from its rounding and is printed
    // with one decimal. Three hours gives exactly 3.0 and prints "3".
    float hours = (static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f) / 3600.0f;
    float rounded = std::round(hours);
    if (std::fabs(hours - rounded) < 0.01f)
        return decimal_comma_text(rounded, 0);
    return decimal_comma_text(hours, 1);
}

} // namespace

double recording_bytes_per_second(Quality quality)
{
    const uint32_t kbps = video_of(quality).video_kbps + AUDIO_TRACK_COUNT * AUDIO_TRACK_KBPS;
    // A total of 8000 kbps gives 8000 * 1000 / 8 = 1 000 000 bytes per second, multiplied in
    // double.
    return kbps * 1000.0 / 8.0;
}

CheckRow meeting_sound_advice(VisioKind visio, const std::vector<WindowInfo>& windows)
{
    CheckRow row;
    row.title = "Son de la réunion";
    row.fix = CheckFix::NoFix;
    row.level = CheckLevel::Warning;
    if (visio != VisioKind::Zoom) {
        row.text = choice_of(visio).note;
    } else if (find_zoom_meeting_window(visio, windows)) {
        row.level = CheckLevel::Ready;
        row.text = "Réunion Zoom détectée : son enregistré seul, sans les notifications.";
    } else {
        row.text = "La réunion Zoom n'est pas ouverte. Ouvrez-la avant de démarrer pour isoler son son ; sinon "
                   "tout le son de l'ordinateur sera enregistré.";
    }
    return row;
}

CheckRow disk_space_check(std::optional<uint64_t> free_bytes, Quality quality, std::chrono::nanoseconds planned)
{
    CheckRow row;
    row.title = "Espace disque";
    row.fix = CheckFix::NoFix;
    if (!free_bytes) {
        row.level = CheckLevel::Warning;
        row.text = "Espace libre inconnu.";
        return row;
    }
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(planned);
    auto nanos = planned - whole;
    double seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
    // The value is rounded and saturated, so a huge planned length gives the largest count rather
    // than a wrapped small one.
    uint64_t needed = saturating_u64(std::round(seconds * recording_bytes_per_second(quality)));
    std::string free_text = format_size(*free_bytes);
    std::string needed_text = format_size(needed);

    // This is the 25 % margin for a warning. A need of 4 000 bytes makes comfortable 5 000, so 4
    // 500 free bytes is a warning. Near the top of the range the sum wraps below needed, which the
    // next test catches.
    uint64_t comfortable = needed + needed / 4;
    if (comfortable < needed) // past the largest count
        comfortable = std::numeric_limits<uint64_t>::max();

    if (*free_bytes < needed) {
        row.level = CheckLevel::Blocking;
        row.text = "Il reste " + free_text + " sur le disque et il en faut environ " + needed_text + " pour " +
                   hours_text(planned) + " h. Libérez de la place ou choisissez une qualité plus légère.";
        row.fix = quality == Quality::Economique ? CheckFix::NoFix : CheckFix::EconomicQuality;
    } else if (*free_bytes < comfortable) {
        row.level = CheckLevel::Warning;
        row.text = "Juste assez de place : " + free_text + " libres pour environ " + needed_text + " nécessaires.";
    } else {
        row.level = CheckLevel::Ready;
        row.text = free_text + " libres (environ " + needed_text + " nécessaires pour " + hours_text(planned) + " h).";
    }
    return row;
}

std::optional<uint64_t> free_disk_bytes(const fs::path& path)
{
    fs::path existing = path;
    // Climbs to the nearest existing ancestor: for a missing recordings/new, recordings is
    // measured. A status error moves up too.
    for (;;) {
        std::error_code error;
        fs::file_status status = fs::status(existing, error);
        if (!error && status.type() != fs::file_type::not_found)
            break;
        fs::path parent = existing.parent_path();
        // Ends at the root, whose parent is itself, or at a relative path with no parent left.
        if (parent.empty() || parent == existing)
            return std::nullopt;
        existing = std::move(parent);
    }
    auto free = volume_free_bytes(existing);
    if (!free)
        return std::nullopt;
    return *free;
}
