// The OBS Studio process of the program's own copy: starting it detached with
// a profile and a scene collection, finding out whether it runs, and closing
// it, politely first and by force after a time-out.
//
//     auto pid = launch_obs(obs_exe, profile_name(Quality::Standard), "Vardelis");
//     if (!pid)
//         return std::unexpected(pid.error()); // "OBS est déjà lancé (processus 4242)." ...
//     ...drive it over obs-websocket...
//     ObsCloseOutcome outcome = close_obs(obs_exe, std::chrono::seconds(30));
//
// The copy is <root>/bin/64bit/<exe> with the file "portable_mode.txt" at
// <root>; OBS keeps its settings and logs in <root>/config/obs-studio. A
// launch and a close are linked by the executable path alone: the close finds
// the process again, so an OBS left running by an earlier run of the program
// is found and closed the same way. Only an OBS started for that copy counts
// as running; the same program started otherwise (the user's own OBS) is
// never reported, refused or closed.
//
// Everything blocks the calling thread: close_obs for up to its time-out plus
// about 5.2 s. No state is kept between calls.
#pragma once

#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a close ended.
enum class ObsCloseOutcome : uint8_t {
    NotRunning, // no OBS of that copy ran when the close began; nothing was sent
    Closed,     // it went away after the polite request, within the time-out
    Killed,     // the time-out passed and it was ended by force
};

// "NotRunning", "Closed" or "Killed", for messages and test output.
std::string_view obs_close_outcome_name(ObsCloseOutcome outcome);

// The program's six arguments: "--disable-shutdown-check", "--minimize-to-tray",
// "--profile", the profile, "--collection", the collection.
std::vector<std::string> obs_launch_args(std::string_view profile, std::string_view collection);

// Removes the files (not the sub-folders) of <root>/config/obs-studio/.sentinel,
// where OBS leaves the markers that make it ask about an unclean shutdown.
// Gives how many were removed; a missing folder removes none. Files that
// cannot be read or removed are skipped. Error, when the folder cannot be
// listed: "Marqueurs d'arrêt d'OBS non supprimés : <system error>".
[[nodiscard]] std::expected<size_t, std::string> remove_obs_sentinels(const std::filesystem::path& obs_root);

// The root of a copy whose settings the program may write before a launch:
// three folders above the executable, holding "portable_mode.txt". Anything
// else would have OBS's settings (and its WebSocket password) written into
// a folder OBS never reads, such as the root of the file system for a copy
// in /usr/bin. Errors as launch_obs's second and third.
[[nodiscard]] std::expected<std::filesystem::path, std::string> portable_obs_root(const std::filesystem::path& obs_exe);

// Checks the copy and starts OBS detached with the standard streams on the
// null device, in the executable's folder; gives its process id. Errors, the
// first that applies:
//   "OBS introuvable : <path>"   (not an absolute path to a regular file)
//   "Dossier d'OBS inattendu."   (fewer than three folders above the executable)
//   "Cette copie d'OBS n'est pas en mode portable : ses réglages iraient dans le profil de l'utilisatrice."
//   "OBS est déjà lancé (processus <pid>)."
//   "Marqueurs d'arrêt d'OBS non supprimés : <system error>"
//   "Lancement d'OBS impossible : <system error>"
// The WebSocket password is never passed on the command line, where every
// user of the computer could read it; OBS reads it from its settings.
[[nodiscard]] std::expected<ProcessId, std::string> launch_obs(const std::filesystem::path& obs_exe,
                                                               std::string_view profile,
                                                               std::string_view collection);

// The lowest process id of an OBS started for the copy of `obs_exe`, or nothing.
std::optional<ProcessId> find_obs_process(const std::filesystem::path& obs_exe);

// Closes the copy's OBS: asks it once to close (its windows' close request),
// waits up to `timeout` for it to go, checking every 200 ms, then ends it by
// force and waits up to 5 s more. Killed is given after the force even when
// the process is still listed then. Never fails.
ObsCloseOutcome close_obs(const std::filesystem::path& obs_exe, std::chrono::milliseconds timeout);
