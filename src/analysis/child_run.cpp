#include "analysis/child_run.h"

#include "platform/process.h"

#include <thread>
#include <utility>

namespace {

// Ends the child and joins the reader when the loop is left by an exception
// (a round hook that throws): the reader only ends once the child is gone.
class RunGuard {
public:
    RunGuard(Child& child, std::thread& reader) : child_(child), reader_(reader) {}
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    ~RunGuard()
    {
        if (!child_.try_wait()) {
            child_.kill();
            child_.wait();
        }
        if (reader_.joinable())
            reader_.join();
    }

private:
    Child& child_;
    std::thread& reader_;
};

} // namespace

std::expected<ChildRun, std::string> run_child(const ChildCommand& command, const PipeBody& reader,
                                               const CancelFlag* cancel, const RoundHook& round_hook)
{
    SpawnOptions options;
    options.hidden = true;
    options.idle_priority = true;
    options.stdout_target = command.read == ReadStream::Stdout ? OutputTarget::Pipe : OutputTarget::Null;
    options.stderr_target = command.read == ReadStream::Stderr ? OutputTarget::Pipe : OutputTarget::Null;
    auto child = spawn_child(command.program, command.args, options);
    if (!child)
        return std::unexpected(std::move(child.error().reason));

    // The process layer makes the pipe before the child starts, or fails the
    // start: a started child always has its pipe here.
    PipeReader pipe = command.read == ReadStream::Stdout ? child->take_stdout() : child->take_stderr();
    ChildRun run;
    std::thread reader_thread(
        [&reader, &run, pipe = std::move(pipe)]() mutable { run.output = reader(std::move(pipe)); });
    RunGuard guard(*child, reader_thread);

    for (;;) {
        if (round_hook && round_hook())
            continue;
        if (cancel && cancel->is_raised()) {
            child->kill();
            child->wait();
            run.cancelled = true;
            break;
        }
        if (auto code = child->wait_for(CHILD_POLL_INTERVAL)) {
            run.exit_code = *code;
            break;
        }
    }
    reader_thread.join();
    return run;
}
