#include "recorder/recorder.h"

#include "recorder/resume.h"
#include "recorder/start.h"

using std::chrono::milliseconds;

RecorderThread& RecorderThread::operator=(RecorderThread&& other) noexcept
{
    if (this != &other) {
        if (thread_.joinable())
            thread_.detach();
        thread_ = std::move(other.thread_);
        done_ = std::move(other.done_);
    }
    return *this;
}

RecorderThread::~RecorderThread()
{
    // Not waited for: a worker still stopping a recording goes on alone.
    if (thread_.joinable())
        thread_.detach();
}

bool RecorderThread::wait_for(milliseconds bound)
{
    if (!done_)
        return true;
    {
        std::unique_lock lock(done_->mutex);
        if (!done_->changed.wait_for(lock, bound, [&] { return done_->finished; }))
            return false;
    }
    // The body has returned; only the thread's own exit remains.
    if (thread_.joinable())
        thread_.join();
    return true;
}

void send_recorder_event(const RecorderEventSink& sink, RecorderEvent event)
{
    (void)sink.sender.send(std::move(event));
    sink.repaint.request_repaint();
}

void recorder_worker(Receiver<RecorderCommand>& commands, const RecorderEventSink& sink,
                     const RecorderOptions& options)
{
    while (std::optional<RecorderCommand> command = commands.receive()) {
        std::expected<void, std::string> ended;
        if (const auto* start = std::get_if<RecorderCommand::Start>(&command->value))
            ended = start_session(start->request, commands, sink, options);
        else if (const auto* resume = std::get_if<RecorderCommand::Resume>(&command->value))
            ended = resume_session(resume->obs_exe, resume->recordings_dir, commands, sink, options);
        else
            continue; // Stop and markers mean nothing while no recording runs
        if (!ended)
            send_recorder_event(sink, RecorderEvent{RecorderEvent::Failed{ended.error()}});
    }
}

void recorder_thread_main(Receiver<RecorderCommand> commands, RecorderEventSink sink, RecorderOptions options)
{
    recorder_worker(commands, sink, options);
}

RecorderHandle spawn_recorder(RepaintHandle repaint, RecorderOptions options)
{
    auto [command_sender, command_receiver] = make_channel<RecorderCommand>();
    auto [event_sender, event_receiver] = make_channel<RecorderEvent>();
    RecorderHandle handle;
    handle.commands = std::move(command_sender);
    handle.events = std::move(event_receiver);
    handle.thread = RecorderThread::start(
        [commands = std::move(command_receiver), sink = RecorderEventSink{std::move(event_sender), std::move(repaint)},
         options = std::move(options)]() mutable {
            recorder_thread_main(std::move(commands), std::move(sink), std::move(options));
        });
    return handle;
}

bool finish_recorder(RecorderHandle& handle, milliseconds bound)
{
    handle.commands.release();
    return handle.thread.wait_for(bound);
}

milliseconds recorder_exit_bound(const RecorderLimits& limits)
{
    // A status request that times out, the reconnection tried after it, then
    // the stop request, OBS's confirmation, the close and its forced end.
    constexpr milliseconds forced_end_wait{5000};
    constexpr milliseconds margin{5000};
    return limits.obs.answer * 3 + limits.connect_at_resume + limits.wait_stopped + limits.close_after_recording +
           forced_end_wait + margin;
}
