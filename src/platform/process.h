// Child processes: starting programs from an argument vector (never through a
// shell), waiting for them, stopping them, and finding running processes by
// their executable file.
//
//   SpawnOptions options;
//   options.hidden = true;
//   options.idle_priority = true;
//   options.stderr_target = OutputTarget::Pipe;
//   auto child = spawn_process("whisper-cli", {"-m", model, "-f", wav}, options);
//   if (!child)
//       return std::unexpected("Transcription : " + child.error());
//   PipeReader err = child->take_stderr();   // read it on a thread of its own
//   while (!child->try_wait()) { ...poll the cancel flag, child->kill()... }
//
// A program given without a folder separator is looked up in the folders of
// PATH; one given with a folder is used as is. Standard input is always the
// null device. The child gets the caller's environment plus the options'
// variables. Every function may be called from any thread; a Child is used
// by one thread at a time.
#pragma once

#include "platform/pipe.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using ProcessId = std::uint32_t;

// Where a child's standard output or error goes.
enum class OutputTarget {
    Inherit, // the caller's own stream
    Null,    // the null device
    Pipe,    // a pipe whose read end the caller takes from the Child
};

struct SpawnOptions {
    bool hidden = false;        // no console window; windows do not exist for a child here
    bool idle_priority = false; // lowest CPU priority (nice 19), for the analysis children
    std::vector<std::pair<std::string, std::string>> environment; // set over the inherited variables
    std::filesystem::path working_dir;                            // empty: the caller's folder
    OutputTarget stdout_target = OutputTarget::Inherit;
    OutputTarget stderr_target = OutputTarget::Inherit;
};

// Why a program did not start, for callers that say it in a sentence of
// their own ("FFmpeg ne démarre pas : Permission denied (os error 13)").
struct SpawnFailure {
    std::string reason; // the system's text alone
    std::string text;   // the sentence spawn_process gives
};

// A started child, owned until it has been waited for.
//
// Exit codes: the code the child passed to exit, or 128 + the signal number
// when a signal ended it (as shells report it), so a killed child never
// reads as success.
//
// Destroying a Child whose exit has not been seen kills it (SIGKILL) and
// waits for it: a dropped child neither outlives its owner's interest nor
// stays behind as a zombie. Call wait() first to let it finish on its own.
// A Child that holds no process (built empty or moved from) reads as exited
// with code -1.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child();

    ProcessId pid() const { return pid_; }

    // The read ends of the piped streams; an unopened reader for a stream
    // that was not piped or was taken already.
    PipeReader take_stdout() { return std::move(stdout_); }
    PipeReader take_stderr() { return std::move(stderr_); }

    // The exit code once the child has exited; nothing while it runs. Never blocks.
    std::optional<int> try_wait();
    // Waits at most `timeout`; the exit code, or nothing when it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Waits as long as it takes.
    int wait();

    // Asks the child to stop (SIGTERM); nothing once its exit has been seen.
    void terminate();
    // Ends the child at once (SIGKILL); nothing once its exit has been seen.
    // The exit is still to be waited for.
    void kill();

private:
    friend std::expected<Child, SpawnFailure> spawn_child(const std::filesystem::path&,
                                                          const std::vector<std::string>&,
                                                          const SpawnOptions&);
    Child(ProcessId pid, std::intptr_t exit_handle, PipeReader out, PipeReader err) noexcept
        : pid_(pid), exit_handle_(exit_handle), stdout_(std::move(out)), stderr_(std::move(err))
    {
    }
    void release() noexcept;

    ProcessId pid_ = 0;
    std::intptr_t exit_handle_ = -1; // readable once the child has exited, where the system offers one
    std::optional<int> exit_code_;
    PipeReader stdout_;
    PipeReader stderr_;
};

// Starts `program` with `args` (the arguments after the program's own name).
// Errors: "Impossible de lancer <program> : <system error>".
[[nodiscard]] std::expected<Child, std::string> spawn_process(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args,
                                                              const SpawnOptions& options = {});

// spawn_process, with the system's reason apart.
[[nodiscard]] std::expected<Child, SpawnFailure> spawn_child(const std::filesystem::path& program,
                                                             const std::vector<std::string>& args,
                                                             const SpawnOptions& options = {});

// Starts `program` detached: in a session of its own, not a child of this
// process, never waited for; it outlives the program. Gives its process id.
// A detached child cannot have a pipe: OutputTarget::Pipe is refused.
[[nodiscard]] std::expected<ProcessId, std::string> spawn_detached(const std::filesystem::path& program,
                                                                   const std::vector<std::string>& args,
                                                                   const SpawnOptions& options = {});

struct ProcessInfo {
    ProcessId pid = 0;
    std::filesystem::path exe; // full path of the executable file
};

// Every running process whose executable path can be read, in ascending
// process id order; processes of other users or that exit meanwhile are
// left out.
std::vector<ProcessInfo> list_processes();

// The full path of a process's executable, or nothing when it cannot be read.
std::optional<std::filesystem::path> process_executable_path(ProcessId pid);

// The running processes whose executable is that very file, in ascending
// process id order. The path is compared whole, after resolving its links.
std::vector<ProcessId> find_processes_by_exe(const std::filesystem::path& exe);

// Whether a process with this id exists and has not exited.
bool process_is_running(ProcessId pid);

// Asks a process to stop (SIGTERM). Error: "Impossible d'arrêter le processus <pid> : <system error>".
[[nodiscard]] std::expected<void, std::string> terminate_process(ProcessId pid);
// Ends a process at once (SIGKILL). Error: "Impossible de tuer le processus <pid> : <system error>".
[[nodiscard]] std::expected<void, std::string> kill_process(ProcessId pid);
