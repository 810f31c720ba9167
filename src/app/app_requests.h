// How a page acts. A page draws from the records it is handed and acts in
// one of two ways:
//  - it writes interface-only state through its inputs: its own state
//    record, the settings fields it edits (their saving is a request), the
//    page shown, the questions it opens, the zoom and the theme;
//  - anything that touches the system or starts work is one of these
//    requests, pushed into the frame's list; App::update runs them in order
//    right after the panels are drawn (run_app_requests, app_steps.h),
//    before the questions and the update window.
// The two dialogs, which answer at once, and the clock are the only services
// a page calls itself (desktop_services.h).
//
//   if (probed_button(ui, "Annuler la transcription"))
//       requests.push_back(CancelTranscription{});
//   if (probed_button(ui, "Ouvrir le dossier"))
//       requests.push_back(RevealFile{folder});
//
// Interface thread.
#pragma once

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
// The readiness rows' system reading, asked again at once.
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
// The audio-device lists, read again.
struct ReadAudioDevices {};
// A video was chosen: the disk facts are read again, even for the same video.
struct ReadDiskFacts {};
// A marker in the running recording, timed at the click.
struct MarkMoment {};
struct MarkGuest {};
// The desktop's openers: the file manager showing a file or a folder, a file
// in its default program, the system's notification settings (where "Ne pas
// déranger" is turned on).
struct RevealFile {
    std::filesystem::path path;
};
struct OpenFile {
    std::filesystem::path path;
};
struct OpenNotificationSettings {};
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
                                ClearTranscription, ClearSummary, ReadAudioDevices, ReadDiskFacts, MarkMoment, MarkGuest,
                                RevealFile, OpenFile, OpenNotificationSettings, StartManualUpdateCheck,
                                OpenUpdateWindow, ShowOnTranscribePage>;
using AppRequests = std::vector<AppRequest>;
