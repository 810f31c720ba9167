/*
 * Implements OutputFile on Linux with a POSIX descriptor in handle_: create and create_private
 * open it, write fills it, and close releases it. Move assignment and the destructor both go
 * through close, so each descriptor is closed once. Failures carry errno in the system category.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static std::error_code last_error()
{
    return {errno, std::system_category()};
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    // The current file is closed first and its error dropped; the moved-from object is left at -1,
    // so its own destructor does nothing.
    if (this != &other) {
        (void)close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile()
{
    (void)close();
}

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(last_error());
    return OutputFile(fd);
}

std::expected<OutputFile, std::error_code> OutputFile::create_private(const std::filesystem::path& path)
{
    // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(last_error());
    // An existing file keeps its mode through O_TRUNC.
    if (::fchmod(fd, 0600) != 0) {
        // The error is saved before close, which may overwrite errno.
        std::error_code error = last_error();
        ::close(fd);
        return std::unexpected(error);
    }
    return OutputFile(fd);
}

std::expected<void, std::error_code> OutputFile::write(std::string_view bytes)
{
    if (handle_ == -1)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    int fd = static_cast<int>(handle_);
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        // A short write drops only the bytes that went out: 10 bytes with 4 written leaves 6 for
        // the next round.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::close()
{
    if (handle_ == -1)
        return {};
    int fd = static_cast<int>(handle_);
    handle_ = -1;
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR)
        return std::unexpected(last_error());
    return {};
}
