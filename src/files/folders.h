// Where the program keeps its own data and where recordings go.
//
// Nothing here creates a folder or caches a result: each call reads the
// environment again, so a changed recordings_dir takes effect at the next
// call. Every path returned is absolute; none means the folder is unknown
// (no data folder: the settings are neither read nor written; no recordings
// folder: a recording cannot start).
#pragma once

#include <filesystem>
#include <optional>

// "Vardelis" in the per-user application data folder (LOCALAPPDATA; on Linux
// $XDG_DATA_HOME or ~/.local/share when LOCALAPPDATA is not an absolute path).
std::optional<std::filesystem::path> data_dir();

// "Videos/Enregistrements de formation" in the user's profile folder
// (USERPROFILE, or the home folder when USERPROFILE is not set).
std::optional<std::filesystem::path> default_recordings_dir();

// The configured recordings folder (Config::recordings_dir) when it is set,
// otherwise the default one; in both cases only when it is absolute. A
// configured path that is relative or empty gives none, not the default.
std::optional<std::filesystem::path> effective_recordings_dir(const std::optional<std::filesystem::path>& configured);
