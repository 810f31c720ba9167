// The pages' requests, run after the panels are drawn: each becomes the App
// action it names, or the desktop opener it names when the system has one.
#include "app/app.h"
#include "app/overloaded.h"

#include "app/app_steps.h"
#include "app/updater/updater.h"

#include <functional>
#include <utility>
#include <variant>

namespace {

// An opener the system lacks does nothing.
template <typename... Args>
void call_if_present(const std::function<void(Args...)>& opener, const auto&... arguments)
{
    // Calling an empty std::function would throw std::bad_function_call, so this check is what
    // turns a missing opener into a quiet no-op.
    if (opener)
        opener(arguments...);
}

// Turns one request into the App action or desktop opener it names, on the interface thread, after
// the panels have drawn.
void run_request(App& app, const AppRequest& request)
{
    // Overloaded gives std::visit one lambda per AppRequest alternative, so a request type added
    // to the variant without a case here fails to compile.
    std::visit(Overloaded{
                   [&](const SaveSettings&) { app.save_settings(); },
                   [&](const StartObsInstall&) { app.start_obs_install(); },
                   [&](const StartRecording& asked) { app.start_recording(asked.sound_test); },
                   [&](const RefreshChecks&) { raise_fact_trigger(app.facts, FactTrigger::ChecksAsked); },
                   [&](const ApplyRecordingsDir&) { app.apply_recordings_dir(); },
                   [&](const StartTranscription& asked) { app.start_transcription(asked.video); },
                   [&](const StartSummary& asked) { app.start_summary(asked.video); },
                   [&](const CancelTranscription&) { app.cancel_transcription(); },
                   [&](const CancelSummary&) { app.cancel_summary(); },
                   [&](const ClearTranscription&) { app.clear_transcription(); },
                   [&](const ClearSummary&) { app.clear_summary(); },
                   [&](const ReadAudioDevices&) { raise_fact_trigger(app.facts, FactTrigger::DevicesAsked); },
                   [&](const ReadDiskFacts&) { raise_fact_trigger(app.facts, FactTrigger::VideoChosen); },
                   [&](const MarkMoment&) {
                       // Markers go straight to the recorder worker; if the worker is gone,
                       // send_recorder_command drops the command without a word.
                       app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerMoment{}});
                   },
                   [&](const MarkGuest&) {
                       app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerGuest{}});
                   },
                   [&](const RevealFile& asked) { call_if_present(app.services.reveal_in_explorer, asked.path); },
                   [&](const OpenFile& asked) { call_if_present(app.services.open_with_default_program, asked.path); },
                   [&](const OpenNotificationSettings&) { call_if_present(app.services.open_notification_settings); },
                   [&](const StartManualUpdateCheck&) { start_manual_update_check(app); },
                   [&](const OpenUpdateWindow&) { app.update_ui.window_open = true; },
                   [&](const ShowOnTranscribePage& asked) {
                       // Clearing drops the running job of that kind into dropped_jobs, which
                       // raises its cancel flag; the other kind of job is left running.
                       if (asked.forget == ShowOnTranscribePage::Forget::Transcription)
                           app.clear_transcription();
                       else
                           app.clear_summary();
                       app.pages.transcribe_path = asked.video.string();
                       // VideoChosen makes the disk facts be read again for the new path, even
                       // when it is the same video as before.
                       raise_fact_trigger(app.facts, FactTrigger::VideoChosen);
                       app.page = Page::Transcribe;
                   },
               },
               request);
}

} // namespace

// Returns false only when no request was queued this frame, and true after running them all in the
// order they were pushed.
bool run_app_requests(App& app)
{
    if (app.requests.empty())
        return false;
    // The list is moved out first, so anything pushed while these requests run lands in the
    // emptied app.requests instead of the vector being looped over.
    AppRequests requests = std::exchange(app.requests, {});
    for (const AppRequest& request : requests)
        run_request(app, request);
    return true;
}
