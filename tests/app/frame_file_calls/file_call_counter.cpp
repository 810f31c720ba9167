// Of the system headers that declare the functions replaced here only
// <cstdio> and <ctime> are included (the standard library pulls it in anyway): the other
// definitions need only their C calling convention, and pass every pointer
// through untouched.
#include "file_call_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

thread_local bool counting = false;
std::atomic<int> calls{0};

void note_call()
{
    if (counting)
        ++calls;
}

// The C library's own function of that name.
template <typename Function>
Function next_function(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void count_file_calls_here(bool on)
{
    counting = on;
}

int counted_file_calls()
{
    return calls.load();
}

void reset_file_calls()
{
    calls = 0;
}

// One replacement per function: a name, its parameters as passed on.
#define COUNTED_FUNCTION(result, name, parameters, arguments)                                                  \
    extern "C" result name parameters;                                                                          \
    extern "C" result name parameters                                                                           \
    {                                                                                                           \
        note_call();                                                                                            \
        static const auto next = next_function<result(*) parameters>(#name);                                   \
        return next arguments;                                                                                  \
    }

COUNTED_FUNCTION(int, stat, (const char* path, void* buffer), (path, buffer))
COUNTED_FUNCTION(int, stat64, (const char* path, void* buffer), (path, buffer))
COUNTED_FUNCTION(int, lstat, (const char* path, void* buffer), (path, buffer))
COUNTED_FUNCTION(int, lstat64, (const char* path, void* buffer), (path, buffer))
COUNTED_FUNCTION(int, fstatat, (int folder, const char* path, void* buffer, int flags), (folder, path, buffer, flags))
COUNTED_FUNCTION(int, fstatat64, (int folder, const char* path, void* buffer, int flags),
                 (folder, path, buffer, flags))
COUNTED_FUNCTION(int, statx, (int folder, const char* path, int flags, unsigned mask, void* buffer),
                 (folder, path, flags, mask, buffer))
COUNTED_FUNCTION(int, statvfs, (const char* path, void* buffer), (path, buffer))
COUNTED_FUNCTION(int, access, (const char* path, int mode), (path, mode))
COUNTED_FUNCTION(int, faccessat, (int folder, const char* path, int mode, int flags), (folder, path, mode, flags))
COUNTED_FUNCTION(std::FILE*, fopen, (const char* path, const char* mode), (path, mode))
COUNTED_FUNCTION(std::FILE*, fopen64, (const char* path, const char* mode), (path, mode))
COUNTED_FUNCTION(void*, opendir, (const char* path), (path))
COUNTED_FUNCTION(long, readlink, (const char* path, char* buffer, unsigned long size), (path, buffer, size))
COUNTED_FUNCTION(char*, realpath, (const char* path, char* resolved), (path, resolved))
// The local time: tzset looks at the zone file, which the C library's own
// stat inside it would hide from the replacements above.
COUNTED_FUNCTION(void, tzset, (), ())
COUNTED_FUNCTION(std::tm*, localtime_r, (const std::time_t* time, std::tm* fields), (time, fields))

// open and openat take a mode after the flags only with some flags; it is
// passed on whatever it holds, and ignored by the C library without them.
#define COUNTED_OPEN(name, parameters, arguments)                                                               \
    extern "C" int name parameters;                                                                             \
    extern "C" int name parameters                                                                              \
    {                                                                                                           \
        note_call();                                                                                            \
        va_list rest;                                                                                           \
        va_start(rest, flags);                                                                                  \
        const unsigned mode = va_arg(rest, unsigned);                                                           \
        va_end(rest);                                                                                           \
        static const auto next = next_function<int(*) parameters>(#name);                                      \
        return next arguments;                                                                                  \
    }

COUNTED_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
COUNTED_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
COUNTED_OPEN(openat, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
COUNTED_OPEN(openat64, (int folder, const char* path, int flags, ...), (folder, path, flags, mode))
