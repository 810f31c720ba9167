// One run of an analysis child program (FFmpeg, whisper-cli,
// llama-completion): the loop that every runner of the analysis shares.
//
//   ChildCommand command{ffmpeg, args, ReadStream::Stderr};
//   auto run = run_child(command, [](PipeReader pipe) { return drain_pipe(std::move(pipe)); }, &cancel);
//   if (!run)
//       return std::unexpected("FFmpeg ne démarre pas : " + run.error());
//   if (run->cancelled)
//       return std::unexpected(TRANSCRIPTION_CANCELLED_TEXT);
//   ...run->exit_code, run->output...
//
// The child is started from an argument vector (never through a shell),
// hidden, at idle priority (nice 19), with its standard input on the null
// device, so nothing typed in the program's terminal reaches it. One of its
// output streams goes to a pipe, the other to the null device. A reader
// thread runs the given body over the pipe from the start, so the child
// never blocks on a full pipe however much it writes, while the calling
// thread looks at the cancel flag and the child every 200 ms (waking at
// once when the child exits). A raised flag kills the child and waits for
// it. The reader thread has always been joined when run_child returns.
//
// Runs on the caller's thread (a job's worker thread) and blocks it.
#pragma once

#include "platform/pipe.h"
#include "sync/cancel_flag.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr std::chrono::milliseconds CHILD_POLL_INTERVAL{200};

// The output stream read through the pipe; the other one is discarded.
enum class ReadStream { Stdout, Stderr };

struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> args; // the arguments after the program's name, each one whole
    ReadStream read = ReadStream::Stderr;
};

struct ChildRun {
    bool cancelled = false; // the flag was seen raised: the child was killed and waited for
    int exit_code = -1;     // the child's code; 128 + the signal's number when a signal ended it
    std::string output;     // what the reader body returned, after a cancel too
};

// The reader thread's body: owns the pipe, reads it to its end (never
// closing it early, which would kill the child with SIGPIPE) and returns
// what the run keeps of it.
using PipeBody = std::function<std::string(PipeReader)>;

// Called on the calling thread at each round before the cancel flag and the
// child are looked at. It returns true when it found work (queued output
// lines): the loop then calls it again at once, without looking at the flag
// or the child, so every queued line is handled before a cancel.
using RoundHook = std::function<bool()>;

// Starts the command and runs the loop until the child has exited or been
// killed for a raised flag. Without a flag the child is simply waited for.
// The error is the system's text alone when the child cannot be started
// ("Permission denied (os error 13)"); the caller puts its own sentence
// before it, which names the program.
[[nodiscard]] std::expected<ChildRun, std::string> run_child(const ChildCommand& command, const PipeBody& reader,
                                                             const CancelFlag* cancel,
                                                             const RoundHook& round_hook = {});
