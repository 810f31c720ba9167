// An exclusive lock named by a file, for work that must have one worker at a
// time across every copy of the program and every thread of one copy (two
// windows installing the same model write the same partial file).
//
//     auto lock = lock_file(tools_dir / "ffmpeg.lock", LockWait::No);
//     if (!lock) ... lock.error() is the system's code
//     if (!*lock) {                                  // someone else holds it
//         tell the user that we wait;
//         lock = lock_file(tools_dir / "ffmpeg.lock", LockWait::Yes);
//     }
//     ... the work; dropping the FileLock releases it
//
// The lock file exists while the lock is held and is removed at its release;
// the system releases a lock whose holder died, so a crash never leaves the
// work locked. Waiting blocks the calling thread with no limit: callers take
// it only on workers. Errors are the system's own codes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

enum class LockWait : uint8_t {
    No,  // give up at once when another holder has the lock
    Yes, // block until the lock is free
};

class FileLock;

// Takes the lock of `path`, creating the file (its folder must exist). None
// only with LockWait::No while another holder has it.
[[nodiscard]] std::expected<std::optional<FileLock>, std::error_code> lock_file(const std::filesystem::path& path,
                                                                                LockWait wait);

// A held lock, owned by exactly one object.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

    bool is_held() const { return handle_ != -1; }

    // Removes the lock file and releases the lock (nothing when not held).
    void release() noexcept;

private:
    friend std::expected<std::optional<FileLock>, std::error_code> lock_file(const std::filesystem::path& path,
                                                                             LockWait wait);
    FileLock(std::intptr_t handle, std::filesystem::path path) noexcept : handle_(handle), path_(std::move(path)) {}

    std::intptr_t handle_ = -1;
    std::filesystem::path path_;
};
