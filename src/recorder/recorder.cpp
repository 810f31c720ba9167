/*
 * Runs the recording worker thread and governs its lifetime. spawn_recorder makes both channels,
 * keeps the window's ends in the handle and moves the others into a thread running
 * recorder_worker. That loop hands each Start or Resume to its road, which returns only when its
 * recording ends, and turns a failed road into one Failed event. finish_recorder closes the
 * command side and waits a bounded time.
 */
#include "recorder/recorder.h"

#include "recorder/resume.h"
#include "recorder/start.h"

using std::chrono::milliseconds;

void recorder_worker(Receiver<RecorderCommand>& commands, const RecorderEventSink& sink,
                     const RecorderOptions& options)
{
    // receive yields nothing once every command sender is gone, which ends the worker.
    while (std::optional<RecorderCommand> command = commands.receive()) {
        std::expected<void, std::string> ended;
        if (const auto* start = std::get_if<RecorderCommand::Start>(&command->value))
            ended = start_session(start->request, commands, sink, options);
        else if (const auto* resume = std::get_if<RecorderCommand::Resume>(&command->value))
            ended = resume_session(resume->obs_exe, resume->recordings_dir, commands, sink, options);
        else
            continue; // Stop and markers mean nothing while no recording runs
        if (!ended)
            sink.send(RecorderEvent{RecorderEvent::Failed{ended.error()}});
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
    // The lambda is mutable so that its captured channel ends and options can be moved into the
    // thread body, which then owns them.
    handle.thread = WorkerThread::start(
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
    // With the default limits the fixed terms add up to 20 000 + 120 000 + 30 000 + 5 000 + 5 000
    // = 180 000 ms, plus three times limits.obs.answer.
    return limits.obs.answer * 3 + limits.connect_at_resume + limits.wait_stopped + limits.close_after_recording +
           forced_end_wait + margin;
}
