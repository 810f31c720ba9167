// What a page asks of the application while it draws. A page never starts
// work itself: its buttons push one of these records, and App::update runs
// them in order right after the panels are drawn (run_app_requests,
// app_steps.h), before the questions and the update window.
//
//   if (probed_button(ui, "Annuler la transcription"))
//       requests.push_back(CancelTranscription{});
//
// Interface thread.
#pragma once

#include "recorder/recorder.h"

#include <filesystem>
#include <variant>
#include <vector>

// App::save_settings.
struct SaveSettings {};
// App::start_obs_install.
struct StartObsInstall {};
// App::start_recording.
struct StartRecording {
    bool sound_test = false;
};
// App::refresh_checks, at once.
struct RefreshChecks {};
// App::apply_recordings_dir: the settings' folder field is taken.
struct ApplyRecordingsDir {};
// App::start_transcription and App::start_summary.
struct StartTranscription {
    std::filesystem::path video;
};
struct StartSummary {
    std::filesystem::path video;
};
// App::cancel_transcription and App::cancel_summary.
struct CancelTranscription {};
struct CancelSummary {};
// App::clear_transcription and App::clear_summary.
struct ClearTranscription {};
struct ClearSummary {};
// App::read_audio_devices.
struct ReadAudioDevices {};
// A video was chosen: the disk facts are read again, even for the same video.
struct ReadDiskFacts {};
// App::send_recorder_command.
struct SendRecorderCommand {
    RecorderCommand command;
};
// The About tab's update check (start_manual_update_check, updater.h).
struct StartManualUpdateCheck {};
// The update window opens.
struct OpenUpdateWindow {};
// A recording of the list goes to the Transcrire page, its transcription or
// formatting forgotten first (a job still running under it is stopped), so
// that two jobs never share a video's working folder.
struct ShowOnTranscribePage {
    enum class Forget { Transcription, Summary };
    std::filesystem::path video;
    Forget forget = Forget::Transcription;
};

using AppRequest = std::variant<SaveSettings, StartObsInstall, StartRecording, RefreshChecks, ApplyRecordingsDir,
                                StartTranscription, StartSummary, CancelTranscription, CancelSummary,
                                ClearTranscription, ClearSummary, ReadAudioDevices, ReadDiskFacts, SendRecorderCommand,
                                StartManualUpdateCheck, OpenUpdateWindow, ShowOnTranscribePage>;
using AppRequests = std::vector<AppRequest>;
