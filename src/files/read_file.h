// Reading a whole (small) file into memory: settings, session files, OBS's
// settings and logs. Any thread; no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The file's bytes, or nothing when it is missing, is not a regular file (a
// folder, a named pipe, a device: never waited for) or cannot be read.
// Never throws.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& file);
