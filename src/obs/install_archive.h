// The second half of an OBS installation: unpacking the verified archive
// into <data>/obs/<version>.staging, marking it as a portable copy and
// swapping it in as <data>/obs/<version>; and the sweep of <data>/obs that
// follows a successful installation.
//
//     if (auto done = activate_obs_copy(archive, staging, target); !done)
//         return std::unexpected(done.error());   // the caller deletes staging
//     ...
//     clean_obs_folder(data_dir, version);          // keeps that copy only
//
// The extraction itself, with its guards against hostile archives, is the
// tools' (tools/archive.h). Blocks the calling thread.
#pragma once

#include "obs/install_types.h"
#include "tools/archive.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Unpacks every entry into the staging folder, which must exist, with OBS's
// own wording of the failures, then requires bin/64bit/<obs executable> at
// its top. Files already written stay when it fails.
[[nodiscard]] std::expected<void, std::string> extract_obs_archive(const std::filesystem::path& archive,
                                                                   const std::filesystem::path& staging,
                                                                   const ExtractionLimits& limits = {});

// Empties and recreates the staging folder, extracts the archive into it,
// then finishes with activate_staged_obs_copy. The caller deletes the archive
// and, on failure, the staging folder.
[[nodiscard]] std::expected<void, std::string> activate_obs_copy(const std::filesystem::path& archive,
                                                                 const std::filesystem::path& staging,
                                                                 const std::filesystem::path& target,
                                                                 const ExtractionLimits& limits = {});

// Writes the empty "portable_mode.txt" into a filled staging folder, deletes
// any previous copy at the target and renames the staging folder to the
// target (retried while something holds it).
[[nodiscard]] std::expected<void, std::string> activate_staged_obs_copy(const std::filesystem::path& staging,
                                                                        const std::filesystem::path& target);

// "Ancienne copie d'OBS verrouillée : <error>".
std::string locked_obs_copy_error(const std::error_code& error);

// Removes everything in <data>/obs but the folder named `keep` and the
// working files (".staging", ".part", ".download.zip") changed less than an
// hour ago or in the future, which may belong to a running installation.
// A copy from which OBS is running is left alone: removing it would pull the
// files, and the settings a resumed recording needs, from under it. Reports
// nothing; whatever resists removal stays.
void clean_obs_folder(const std::filesystem::path& data_dir, std::string_view keep);
