#include "platform/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static std::error_code last_error()
{
    return {errno, std::system_category()};
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other) {
        if (handle_ != -1)
            ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

InputFile::~InputFile()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(last_error());
    return InputFile(fd);
}

std::expected<uint64_t, std::error_code> InputFile::size() const
{
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0)
        return std::unexpected(last_error());
    return static_cast<uint64_t>(status.st_size);
}

std::expected<size_t, std::error_code> InputFile::read_at(uint64_t offset, std::span<char> buffer) const
{
    size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t got = ::pread(static_cast<int>(handle_), buffer.data() + filled, buffer.size() - filled,
                              static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    return filled;
}
