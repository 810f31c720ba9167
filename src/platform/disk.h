// Free space on a volume.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

// The bytes an unprivileged user may still write on the volume that holds
// `path`, which must exist. A failed query is an error, never 0, so that a
// missing measure cannot pass for a full disk.
[[nodiscard]] std::expected<uint64_t, std::string> volume_free_bytes(const std::filesystem::path& path);
