#include "platform/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

MappedFile::~MappedFile()
{
    release();
}

void MappedFile::release() noexcept
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

std::expected<MappedFile, std::error_code> MappedFile::open(const std::filesystem::path& path)
{
    // O_NONBLOCK: a named pipe in place of the file must not block the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        std::error_code error(errno, std::system_category());
        ::close(fd);
        return std::unexpected(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                                           : std::errc::invalid_argument));
    }
    if (info.st_size == 0) {
        ::close(fd);
        return MappedFile();
    }
    auto size = static_cast<size_t>(info.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    std::error_code error(errno, std::system_category());
    ::close(fd);
    if (data == MAP_FAILED)
        return std::unexpected(error);
    // The reader goes through the archive mostly front to back.
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(data, size);
}
