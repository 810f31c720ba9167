// Finding the OBS executable the program uses, afresh at each call:
//
//     ObsInstall obs = find_obs({config.custom_obs, config.obs_version}, data_dir());
//     if (!obs.exe) show_obs_preparation();   // install a copy first
//
// Places, in this order; the first that names an existing regular file by an
// absolute path wins:
// 1. the custom_obs setting (the user's own executable, even an older OBS);
// 2. the copy named by obs_version, <data>/obs/<obs_version>;
// 3. the newest copy in <data>/obs (newest_managed_obs);
// 4. the standard installation of the system (platform/obs_install.h), only
//    when it is a portable copy itself, with "portable_mode.txt" in its root:
//    an ordinary installation keeps its settings in the user's profile, where
//    the program must not write, and OBS could not be started from it. On
//    Linux that is never so for /usr/bin/obs, whose package serves as the
//    source of the program's copy instead.
//
// Nothing here writes or reports: an unreadable place is skipped. Any thread.
#pragma once

#include "files/file_presence.h"
#include "obs/copy_layout.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The two settings the lookup reads.
struct ObsLookupSettings {
    std::optional<std::filesystem::path> custom_obs; // the user's own executable
    std::optional<std::string> obs_version;          // the program's own copy: <data>/obs/<obs_version>
};

// Where the executable was found.
struct ObsOrigin {
    enum class Kind : uint8_t {
        Custom,       // the custom_obs setting
        Managed,      // a copy in <data>/obs; `version` is its folder name
        ProgramFiles, // the system's standard installation
        NotFound,     // nothing usable; goes with an absent exe
    };
    Kind kind = Kind::NotFound;
    std::string version; // Managed only

    bool operator==(const ObsOrigin&) const = default;
};

struct ObsInstall {
    std::optional<std::filesystem::path> exe;
    ObsOrigin origin;

    bool operator==(const ObsInstall&) const = default;
};

// The lookup above. The data folder is absent when the program has none; the
// standard installation comes from the platform.
ObsInstall find_obs(const ObsLookupSettings& settings, const std::optional<std::filesystem::path>& data_dir);

// The same with the standard installation's executable given (tests, and
// systems without one).
ObsInstall find_obs(const ObsLookupSettings& settings, const std::optional<std::filesystem::path>& data_dir,
                    const std::optional<std::filesystem::path>& standard_exe);

// A folder of <data>/obs that is a usable copy: its name is numbers joined by
// "." (each ASCII digits with one optional leading "+", within 64 bits) and
// it holds the executable.
struct ManagedObsEntry {
    std::vector<uint64_t> numbers;
    std::string name;

    bool operator==(const ManagedObsEntry&) const = default;
};

std::optional<ManagedObsEntry> managed_obs_entry(const std::filesystem::directory_entry& entry);

// The folder name of the newest copy in <data>/obs: the greatest number list
// (element by element, a list that is a prefix of another being older), then
// the greatest name byte by byte (31.00 beats 31.0). Nothing when there is
// none or the folder cannot be listed.
std::optional<std::string> newest_managed_obs(const std::filesystem::path& data_dir);
