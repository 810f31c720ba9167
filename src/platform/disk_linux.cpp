#include "platform/disk.h"

#include "platform/os_error.h"

#include <cerrno>
#include <limits>
#include <sys/statvfs.h>

std::expected<uint64_t, std::string> volume_free_bytes(const std::filesystem::path& path)
{
    struct statvfs stats {};
    if (statvfs(path.c_str(), &stats) != 0)
        return std::unexpected("Espace libre de " + path.string() + " inconnu : " + last_os_error_text());
    // f_bavail leaves out the blocks reserved for root, like the quota-aware
    // figure users are shown elsewhere.
    uint64_t blocks = stats.f_bavail;
    uint64_t block_size = stats.f_frsize;
    if (block_size != 0 && blocks > std::numeric_limits<uint64_t>::max() / block_size)
        return std::numeric_limits<uint64_t>::max();
    return blocks * block_size;
}
