// The pages' requests, run after the panels are drawn: each becomes the App
// action it names.
#include "app/app.h"

#include "app/app_steps.h"
#include "app/updater/updater.h"

#include <type_traits>
#include <utility>

namespace {

void run_request(App& app, const AppRequest& request)
{
    std::visit(
        [&app](const auto& asked) {
            using Asked = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Asked, SaveSettings>) {
                app.save_settings();
            } else if constexpr (std::is_same_v<Asked, StartObsInstall>) {
                app.start_obs_install();
            } else if constexpr (std::is_same_v<Asked, StartRecording>) {
                app.start_recording(asked.sound_test);
            } else if constexpr (std::is_same_v<Asked, RefreshChecks>) {
                app.refresh_checks(true);
            } else if constexpr (std::is_same_v<Asked, ApplyRecordingsDir>) {
                app.apply_recordings_dir();
            } else if constexpr (std::is_same_v<Asked, StartTranscription>) {
                app.start_transcription(asked.video);
            } else if constexpr (std::is_same_v<Asked, StartSummary>) {
                app.start_summary(asked.video);
            } else if constexpr (std::is_same_v<Asked, CancelTranscription>) {
                app.cancel_transcription();
            } else if constexpr (std::is_same_v<Asked, CancelSummary>) {
                app.cancel_summary();
            } else if constexpr (std::is_same_v<Asked, ClearTranscription>) {
                app.clear_transcription();
            } else if constexpr (std::is_same_v<Asked, ClearSummary>) {
                app.clear_summary();
            } else if constexpr (std::is_same_v<Asked, ReadAudioDevices>) {
                app.read_audio_devices();
            } else if constexpr (std::is_same_v<Asked, SendRecorderCommand>) {
                app.send_recorder_command(asked.command);
            } else if constexpr (std::is_same_v<Asked, StartManualUpdateCheck>) {
                start_manual_update_check(app);
            } else if constexpr (std::is_same_v<Asked, OpenUpdateWindow>) {
                app.update_ui.window_open = true;
            } else {
                static_assert(std::is_same_v<Asked, ShowOnTranscribePage>);
                if (asked.forget == ShowOnTranscribePage::Forget::Transcription)
                    app.clear_transcription();
                else
                    app.clear_summary();
                app.pages.transcribe_path = asked.video.string();
                app.page = static_cast<uint8_t>(Page::Transcribe);
            }
        },
        request);
}

} // namespace

bool run_app_requests(App& app)
{
    if (app.requests.empty())
        return false;
    AppRequests requests = std::exchange(app.requests, {});
    for (const AppRequest& request : requests)
        run_request(app, request);
    return true;
}
