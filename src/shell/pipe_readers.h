// Readers of a child program's output pipe, each meant to be the whole body
// of a thread of its own started once the child runs:
//
//   std::string errors;
//   std::thread reader([&errors, pipe = child->take_stderr()]() mutable {
//       errors = drain_pipe_buffered(std::move(pipe));
//   });
//   ...wait for the child...
//   reader.join();
//
// Each body owns the pipe it is given and closes it before it returns. None
// reports an error: a failed read ends the reading and the body returns what
// it has. They read without pause, so the child never blocks on a full pipe.
// The raw reader of a whole pipe, drain_pipe, is the platform's
// (platform/pipe.h).
#pragma once

#include "platform/pipe.h"
#include "sync/channel.h"

#include <cstddef>
#include <string>

// Everything the pipe delivers up to its end, or the empty text when those
// bytes are not valid UTF-8 (never a partial or repaired text).
std::string drain_pipe_buffered(PipeReader pipe);

// The last `max_bytes` bytes the pipe delivers before its end (all of them
// when fewer came), as raw bytes. Memory stays bounded however much the
// child writes: for error output that can run to megabytes on a damaged
// input, of which only the end explains the failure.
std::string drain_pipe_tail(PipeReader pipe, std::size_t max_bytes);

// What pump_pipe_lines does with a line that is not valid UTF-8.
enum class InvalidLines {
    Stop,    // forwards nothing from that line on
    Replace, // forwards it with each ill-formed sequence replaced by U+FFFD
};

// Sends each line through `lines` as soon as its line feed arrives. A line
// loses its line feed and one carriage return right before it; a last line
// cut by the end of the pipe is sent as it is. With InvalidLines::Stop,
// forwarding stops at the first line that is not valid UTF-8 (that line and
// the later ones are not sent); it also stops when the receiver is gone; `lines` is released at that moment, so the
// receiver sees the channel closed. The pipe is still read to its end and
// the rest discarded, because closing it early would kill the child with
// SIGPIPE at its next write. The body returns at the end of the pipe.
void pump_pipe_lines(PipeReader pipe, Sender<std::string> lines, InvalidLines invalid = InvalidLines::Stop);
