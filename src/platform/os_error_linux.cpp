#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

std::string os_error_text(int code)
{
    char buffer[256] = {};
    // GNU strerror_r returns the message, which may or may not live in buffer.
    std::string message = strerror_r(code, buffer, sizeof buffer);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '\t'))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error)
{
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return os_error_text(error.value());
    return error.message();
}

std::string last_os_error_text()
{
    return os_error_text(errno);
}
