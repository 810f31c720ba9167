// The pre-start readiness rows that need more than a fixed text (meeting
// sound, disk space) and the free-space measure behind them.
//
//   auto free = free_disk_bytes(recordings_dir);              // nothing when unmeasurable
//   CheckRow disk = disk_space_check(free, Quality::Standard, std::chrono::hours(3));
//   CheckRow sound = meeting_sound_advice(VisioKind::Zoom, enum_visible_windows());
//
// Plain functions without state: the interface thread builds the rows, the
// recording worker measures the disk for its health warnings.
#pragma once

#include "obs/profile.h"
#include "session/kinds.h"
#include "visio/meeting_window.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class CheckLevel : uint8_t {
    Ready = 0,    // green
    Warning = 1,  // orange
    Blocking = 2, // red
};

// What a row offers to set things right.
enum class CheckFix : uint8_t {
    EconomicQuality = 0,      // switch the recording quality to "economique"
    NotificationSettings = 1, // open the system's notification settings
    NoFix = 2,
};

struct CheckRow {
    std::string text;  // shown under the title
    std::string title; // a fixed short text
    CheckLevel level = CheckLevel::Ready;
    CheckFix fix = CheckFix::NoFix;

    friend bool operator==(const CheckRow&, const CheckRow&) = default;
};

// What a recording writes per second, for the disk estimates.
double recording_bytes_per_second(Quality quality);

// The "Son de la réunion" row: for Zoom, ready when its meeting window is
// open and a warning otherwise; for every other kind a warning with the
// note of its choice (session/kinds.h). Never a fix.
CheckRow meeting_sound_advice(VisioKind visio, const std::vector<WindowInfo>& windows);

// The "Espace disque" row for a planned recording: blocking when the free
// bytes are below the estimate, a warning below 1.25 times it or when the
// free space is unknown (no value), ready otherwise.
CheckRow disk_space_check(std::optional<uint64_t> free_bytes, Quality quality, std::chrono::nanoseconds planned);

// The bytes the user may still write on the volume of `path`, measured on
// the path's nearest existing ancestor (a recordings folder not created yet is
// measured where it will be). Nothing when no ancestor exists or the measure
// fails: never 0 for a failure, which would read as a full disk.
std::optional<uint64_t> free_disk_bytes(const std::filesystem::path& path);
