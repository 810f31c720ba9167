#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::error_code last_error()
{
    return {errno, std::system_category()};
}

// Owns one open descriptor.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }

    // Closes now and reports the error, which on some file systems is the
    // first news of a failed write.
    std::expected<void, std::error_code> close()
    {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return std::unexpected(last_error());
        return {};
    }

private:
    int fd_;
};

// Writes every byte into the open file, puts them on the disk and closes it.
std::expected<void, std::error_code> write_all_to_disk(Fd& file, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        done += static_cast<size_t>(written);
    }
    if (::fsync(file.get()) != 0)
        return std::unexpected(last_error());
    return file.close();
}

} // namespace

std::expected<void, std::error_code> write_file_to_disk(const std::filesystem::path& path, std::string_view bytes)
{
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0)
        return std::unexpected(last_error());
    return write_all_to_disk(file, bytes);
}

std::expected<void, std::error_code> write_new_file_to_disk(const std::filesystem::path& path, std::string_view bytes,
                                                            FileAccess access)
{
    // unlink removes a link itself, never its target, and refuses a folder
    // (EISDIR), which is the write's failure.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(last_error());
    // Created 0600 when the file holds a secret: from its first byte on.
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
        return std::unexpected(last_error());
    return write_all_to_disk(file, bytes);
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(last_error());
    struct stat status{};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(status.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(status.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // Regular files never block; clear the flag all the same so that the
    // reads below keep their ordinary meaning.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(last_error());

    std::string bytes;
    if (status.st_size > 0)
        bytes.reserve(static_cast<size_t>(status.st_size));
    char block[16384];
    for (;;) {
        ssize_t got = ::read(file.get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (got == 0)
            return bytes;
        bytes.append(block, static_cast<size_t>(got));
    }
}

std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return std::unexpected(last_error());
    if (::fsync(dir.get()) != 0)
        return std::unexpected(last_error());
    return dir.close();
}

bool is_not_found_error(const std::error_code& error)
{
    if (error.category() != std::system_category() && error.category() != std::generic_category())
        return false;
    // ENOTDIR: a component of the path is a file, so the source cannot be there.
    return error.value() == ENOENT || error.value() == ENOTDIR;
}
