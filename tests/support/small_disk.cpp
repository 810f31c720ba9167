/*
 * Mounts a size-limited tmpfs on a folder and owns that mount. The move constructor hands the
 * folder over and clears the source, so only one object unmounts it. fill() and release() create
 * and delete a single filler file inside it.
 */
#include "support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* filler_name = ".remplissage";

} // namespace

std::expected<SmallDisk, std::string> SmallDisk::mount(const fs::path& folder, uint64_t size_bytes)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected("cannot make " + folder.string() + ": " + error.message());
    // For example, a size_bytes of 1048576 gives "size=1048576", which caps the tmpfs at that many
    // bytes.
    const std::string options = "size=" + std::to_string(size_bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::unexpected(std::string("no tmpfs can be mounted here: ") + std::strerror(errno));
    SmallDisk disk;
    disk.folder_ = folder;
    return disk;
}

SmallDisk::SmallDisk(SmallDisk&& other) noexcept : folder_(std::move(other.folder_))
{
    other.folder_.clear();
}

SmallDisk::~SmallDisk()
{
    // A moved-from object has an empty folder and does not unmount; MNT_DETACH unmounts even while
    // files are still open.
    if (!folder_.empty())
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallDisk::fill()
{
    const fs::path filler = folder_ / filler_name;
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // If the filler cannot be opened, fill() does nothing.
    if (fd < 0)
        return;
    char block[4096] = {};
    // Writes 4096-byte blocks until one is short or fails, then halves the size (2048, 1024, down
    // to 1), so free space smaller than a block is used too.
    for (size_t size = sizeof block; size > 0; size /= 2)
        while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

void SmallDisk::release()
{
    std::error_code ignored;
    // Errors are ignored, so calling release() twice or without fill() does nothing.
    fs::remove(folder_ / filler_name, ignored);
}
