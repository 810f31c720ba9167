#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code last_error()
{
    return {errno, std::system_category()};
}

// Whether the path still names the file that the descriptor holds: a holder
// removes the lock file before it lets go, so a waiter that gets the lock of
// a removed file must start again with the new one.
bool still_named(int fd, const std::filesystem::path& path)
{
    struct stat held{};
    struct stat named{};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_))
{
    other.handle_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release() noexcept
{
    if (handle_ == -1)
        return;
    // Removed while still held, so that nobody takes the lock of a file
    // about to disappear without noticing (see still_named).
    ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::expected<std::optional<FileLock>, std::error_code> lock_file(const std::filesystem::path& path, LockWait wait)
{
    // flock, not fcntl: its locks belong to the open file, so two threads of
    // one process exclude each other as two processes do.
    const int operation = wait == LockWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return std::unexpected(last_error());
        int locked;
        do
            locked = ::flock(fd, operation);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            std::error_code error = last_error();
            ::close(fd);
            if (error == std::errc::operation_would_block)
                return std::optional<FileLock>();
            return std::unexpected(error);
        }
        if (still_named(fd, path))
            return std::optional<FileLock>(FileLock(fd, path));
        ::close(fd);
    }
}
