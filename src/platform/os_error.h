// The system's own description of an error code, as users see it, in the
// language of their messages (libc's translation for the user's locale):
// the message with trailing white space removed, then " (os error N)".
#pragma once

#include <string>
#include <system_error>

// For an errno value (or a std::error_code of the system category).
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& error);

// The error of the last failed system call on this thread.
std::string last_os_error_text();
