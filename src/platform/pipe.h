// The read end of a child's output pipe, owned by exactly one object.
//
//   auto child = spawn_process(program, args, {.stdout_target = OutputTarget::Pipe});
//   PipeReader out = child->take_stdout();
//   std::jthread reader([out = std::move(out)]() mutable { ... out.read_some(buffer) ... });
//
// A PipeReader is move-only and closes its end exactly once: on close() or
// when destroyed. Reads block until data arrives, every writer has closed its
// end (the child exited) or the read fails. One thread uses it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

enum class PipeReadError {
    Interrupted, // a signal cut the wait short: nothing was read, reading again is safe
    Failed,      // any other failure: the pipe is of no further use
};

class PipeReader {
public:
    PipeReader() = default;
    // Takes ownership of the platform's handle of the read end (a file
    // descriptor here). Only the process layer builds readers this way.
    explicit PipeReader(std::intptr_t native_handle) noexcept : handle_(native_handle) {}
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    PipeReader(PipeReader&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    PipeReader& operator=(PipeReader&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    ~PipeReader() { close(); }

    bool is_open() const { return handle_ != -1; }

    // Reads at most buffer.size() bytes (buffer must not be empty), waiting
    // for at least one. Zero bytes read means the end of the pipe: every
    // writer is gone. A closed reader fails.
    [[nodiscard]] std::expected<std::size_t, PipeReadError> read_some(std::span<char> buffer);

    // Closes the read end now; later reads fail. Closing twice does nothing.
    void close() noexcept;

private:
    std::intptr_t handle_ = -1;
};

// Everything the pipe delivers up to its end (or up to a failed read), as raw
// bytes: the encoding is not checked, the caller decodes. Closes the pipe
// before it returns. Reads without pause, so the child never blocks on a full
// pipe; blocks until every writer is gone.
std::string drain_pipe(PipeReader pipe);
