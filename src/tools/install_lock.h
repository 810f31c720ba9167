// One installation of a piece at a time, across every copy of the program:
// two windows that both need a model (or a tool folder) would otherwise
// write the same partial file, archive or staging folder at once, and one of
// them would install bytes that no digest check ever saw.
//
//     auto done = install_once(models / "ggml-silero-v5.1.2.bin", models / "ggml-silero-v5.1.2.bin",
//                              labelled_progress(sink, "Détecteur de voix"), 885098,
//                              [&] { return download_file(...); });
//
// The lock is taken only when the piece is absent, and held for the whole
// installation (download, check, extraction, swap). Whoever waits for it
// finds the piece installed by the holder and installs nothing. Blocks the
// calling worker for as long as the other installation lasts. On a file
// system that has no locks (NFS without its lock manager, some network
// mounts) the piece is installed unlocked: the lock guards a rare race, it
// is not a condition of installing.
#pragma once

#include "platform/file_lock.h"
#include "tools/download.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The lock file of a piece, beside its final item (a model file or a tool
// folder): the item's last extension replaced by "lock" (or ".lock" added),
// as for the partial file.
std::filesystem::path install_lock_path(const std::filesystem::path& final_item);

// How a lock is taken: lock_file, or a stand-in that fails as a file system
// would.
using LockTaker = std::function<std::expected<std::optional<FileLock>, std::error_code>(
    const std::filesystem::path& path, LockWait wait)>;

// Whether the system's error says that the file system keeps no locks
// (ENOLCK, EOPNOTSUPP, ENOSYS), rather than that this lock failed.
bool locks_unavailable(const std::error_code& error);

// Runs `install` under the lock of `final_item` unless `present_file` is an
// existing regular file, before the lock or once it is taken. When another
// installation holds the lock, `waiting` gets (0, total) once, so that the
// window shows what is awaited, and the call blocks until that installation
// ends. Where locks are unavailable, `install` runs unlocked. The lock's
// other failures give "<lock file> : <system error>"; the parent folder is
// created first ("<folder> : <system error>").
[[nodiscard]] std::expected<void, std::string> install_once(
    const std::filesystem::path& final_item, const std::filesystem::path& present_file,
    const DownloadProgressCallback& waiting, uint64_t total,
    const std::function<std::expected<void, std::string>()>& install, const LockTaker& take_lock = lock_file);
