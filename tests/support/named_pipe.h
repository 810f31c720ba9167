// Named pipes put where the program expects a file, for tests that reading
// such a file never waits for a writer.
//
//   ASSERT_TRUE(make_named_pipe(folder / "config.json"));
//   auto config = call_beside_pipe(folder / "config.json", [&] { return load_config(folder); });
//   ASSERT_TRUE(config) << "blocked on the pipe";
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <type_traits>

// Makes a named pipe (mode 0600) at `path`; false when the system refuses.
bool make_named_pipe(const std::filesystem::path& path);

// Lets a reader blocked on the pipe go on: opens it for writing and closes
// it, so that the reader sees the end. Does nothing when no one reads it.
void release_pipe_readers(const std::filesystem::path& pipe);

// Releases the pipe's readers until the call behind `result` has returned.
template <typename T>
void release_pipe_readers_until(const std::filesystem::path& pipe, std::future<T>& result)
{
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        release_pipe_readers(pipe);
    (void)result.get();
}

// Runs `call` on a thread of its own and gives its result, or nothing when
// it is still blocked after `limit`; the pipe's readers are then released
// until the call returns, so that a failing test still ends.
template <typename F>
std::optional<std::invoke_result_t<F>> call_beside_pipe(const std::filesystem::path& pipe, F call,
                                                        std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(limit) == std::future_status::ready)
        return result.get();
    release_pipe_readers_until(pipe, result);
    return std::nullopt;
}

// The same for a pipe that a job's child program writes, which may wait long
// for a busy machine's CPU: gives the call's result however long it takes,
// or nothing once `job_ended()` says that the job is over without it (the
// readers are then released until the call returns). The job is looked at
// every 20 ms, a pace, not a bound: nothing here guesses the machine's speed,
// and a job that hangs is left to the test runner's time limit.
template <typename F, typename Ended>
std::optional<std::invoke_result_t<F>> call_beside_job_pipe(const std::filesystem::path& pipe, F call,
                                                            Ended job_ended)
{
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (job_ended()) {
            release_pipe_readers_until(pipe, result);
            return std::nullopt;
        }
    }
    return result.get();
}
