/*
 * Drains a pipe in 8 KiB reads, retrying interrupted reads and stopping at the end of the pipe or
 * at any other failure.
 */
#include "platform/pipe.h"

#include <array>
#include <string>

std::string drain_pipe(PipeReader pipe)
{
    std::string bytes;
    std::array<char, 8192> buffer{};
    for (;;) {
        auto count = pipe.read_some(buffer);
        if (!count && count.error() == PipeReadError::Interrupted)
            continue;
        if (!count || *count == 0)
            break;
        bytes.append(buffer.data(), *count);
    }
    pipe.close();
    return bytes;
}
