#include "platform/random.h"

#include "platform/os_error.h"

#include <cerrno>
#include <sys/random.h>

std::expected<void, std::string> fill_random_bytes(std::span<std::byte> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Large requests may be served in parts, and a signal may cut one short.
        ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_os_error_text());
        }
        done += static_cast<size_t>(got);
    }
    return {};
}
