#include "platform/file_names.h"

#include <climits>

std::optional<std::size_t> file_name_max_bytes()
{
    // The limit of ext4, XFS, Btrfs, tmpfs and the kernel's own path walk.
    return NAME_MAX;
}
