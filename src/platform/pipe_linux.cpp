#include "platform/pipe.h"

#include <cerrno>
#include <unistd.h>

std::expected<std::size_t, PipeReadError> PipeReader::read_some(std::span<char> buffer)
{
    if (handle_ == -1 || buffer.empty())
        return std::unexpected(PipeReadError::Failed);
    ssize_t count = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (count >= 0)
        return static_cast<std::size_t>(count);
    if (errno == EINTR)
        return std::unexpected(PipeReadError::Interrupted);
    return std::unexpected(PipeReadError::Failed);
}

void PipeReader::close() noexcept
{
    if (handle_ == -1)
        return;
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried: a retry could close a descriptor another thread just got.
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}
