// The application object: the one record the interface thread owns between
// frames. Pages and widgets read and write its fields directly and start work
// only through its actions; workers reach it only through their channels.
//
//   auto app = App::create(context);       // once the window and ImGui exist
//   FrameIo io; io.close_requested = ...;
//   app->update(io);                       // every frame, inside an ImGui frame
//   if (!app->on_exit()) std::quick_exit(0); // once, when the window closes
#pragma once

#include "app/app_services.h"
#include "app/embedded_images.h"
#include "app/frame.h"
#include "app/jobs.h"
#include "app/rec_state.h"
#include "app/recordings_scan.h"
#include "app/updater/update_ui.h"
#include "app/window.h"
#include "audio_devices/audio_devices.h"
#include "hotkey/hotkey.h"
#include "obs/install_types.h"
#include "recorder/readiness.h"
#include "recorder/recorder.h"
#include "session/listing.h"
#include "settings/config.h"
#include "sync/channel.h"
#include "sync/latest_result.h"
#include "sync/worker_thread.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Ui;

// The amber banner of the record page, with the folder its button opens.
struct FinishedBanner {
    std::string text;
    std::filesystem::path folder;
};

// The pages, in the order of the top bar.
enum class Page : uint8_t {
    Home = 0,           // Accueil
    Record = 1,         // Enregistrer
    Recordings = 2,     // Enregistrements
    Transcribe = 3,     // Transcrire
    Settings = 4,       // Réglages
};

// Three levels in dB: meeting sound, microphone, application sound.
using LevelTriple = std::array<std::optional<float>, 3>;

// One write of config.json, made off the frame, and whether its failure goes
// to the banner (the write inside start_recording stays silent).
struct SettingsWrite {
    std::optional<std::string> error; // "Écriture de …: …"; none when written
    bool shown = true;
};
// The longest App::on_exit waits for a settings write under way.
inline constexpr std::chrono::milliseconds settings_save_exit_bound{5000};
// The longest App::on_exit waits, in all, for the workers it has just
// stopped (jobs, update checks and download, OBS installation): a job's
// child program is killed within 200 ms of the flag, a request ends within
// about a second.
inline constexpr std::chrono::milliseconds workers_exit_bound{3000};

// The free bytes of a recordings folder, measured off the frame.
struct FreeSpace {
    std::filesystem::path folder;
    std::optional<uint64_t> bytes; // none when unmeasurable
    AppClock::time_point asked_at; // when the window asked for this measure
};

// A recordings folder chosen in the settings, created off the frame before
// it is taken.
struct FolderCreation {
    std::filesystem::path folder;
    std::optional<std::string> error; // "Dossier inutilisable (…) : …"; none when the folder exists
};

// The window's three questions, each open while its flag is set, and a close
// waiting for the recording's end. The stop and close questions and
// close_after_stop belong to the recording active when they were set and end
// with it; the consent question exists only while no recording is active.
struct Questions {
    bool consent = false;          // "Accord du formateur", before a start by hand
    bool stop = false;             // "Terminer la session ?"
    bool close = false;            // "Un enregistrement est en cours"
    bool close_after_stop = false; // close the window as soon as the recording has ended
};

// What the transcription panel last read beside its video (a transcript, a
// formatted text, the downloads still missing), and what it was read for: the
// disk is read again when the video, the speech model or a job's state
// changes, not in every frame.
struct TranscriptionPanelKey {
    std::filesystem::path video;
    SpeechModel speech_model = SpeechModel::Precis;
    bool analysis_running = false;
    bool analysis_result = false;
    std::optional<std::string> analysis_error;
    bool summary_running = false;
    std::optional<std::filesystem::path> summary_result;
    std::optional<std::string> summary_error;

    bool operator==(const TranscriptionPanelKey&) const = default;
};
struct TranscriptionPanelFacts {
    TranscriptionPanelKey key;
    bool transcript_exists = false;
    bool text_formatted = false;           // the "txt" file's first line starts with "# "
    uint64_t tools_bytes_missing = 0;      // 0 without a data folder
    uint64_t summary_bytes_missing = 0;
};

// A short green confirmation and when it was set.
struct Flash {
    std::string text;
    AppClock::time_point at;
};

// The audio-device lists being read on a helper thread, and their one result.
struct PendingDeviceLists {
    Receiver<AudioDeviceLists> result;
    WorkerThread thread;
};

// The OBS copy being installed, and what the preparation screen shows of it.
// What the settings page keeps between frames.
struct SettingsPageState {
    uint8_t tab = 0; // a position in the page's list of tabs
    std::vector<AudioDevice> mic_devices;
    std::vector<AudioDevice> output_devices;
    bool devices_loaded = false;
    std::optional<PendingDeviceLists> devices_reading; // the lists being read off the interface thread
    std::string zoom_text; // the zoom's value field while it is edited
};

// What the list of recordings keeps between frames (the recordings page,
// and the home page's recent rows).
struct RecordingsPageState {
    std::vector<ListedSession> list;
    std::optional<AppClock::time_point> scanned_at;
    std::map<std::filesystem::path, std::string> summary_titles; // by video
    RecordingsScan scan; // the listing that refills `list`, on a helper thread
};

// The state each page keeps for itself.
struct PageStates {
    RecordingsPageState recordings;
    SettingsPageState settings;
};

struct ObsInstallView {
    std::optional<JobHandle<ObsInstallEvent>> job;
    std::optional<std::pair<uint64_t, uint64_t>> progress; // bytes done, bytes total
    std::optional<std::string> error;
    bool auto_started = false; // the preparation screen starts one installation by itself, once
};

// The sound test: a short recording whose loudest levels tell whether the
// microphone and the meeting were heard.
struct SoundTest {
    bool running = false; // the active recording is a sound test
    LevelTriple peaks;
    bool mic_heard = false;
    bool meeting_heard = false;
    std::optional<std::filesystem::path> file; // the last test's video, to listen to again
};

// One global hotkey: its listener while a recording runs, and its settings
// field. Each hotkey gets one try per recording.
struct HotkeySlot {
    std::optional<HotkeyListener> listener;
    bool tried = false;
    std::string text;                 // the settings field's text
    std::optional<std::string> error; // shown under the field
};
inline constexpr size_t MARKER_HOTKEY = 0; // "Marquer un moment important"
inline constexpr size_t GUEST_HOTKEY = 1;  // "Nouvel intervenant"

// The watch on the meeting window for automatic recording.
struct ZoomWatch {
    bool auto_started = false; // the running recording was started by the watch
    std::optional<AppClock::time_point> last_look;
    std::optional<AppClock::time_point> absent_since;
    bool window_seen = false;
    // An automatic start waiting for the free-space measure asked when the
    // meeting appeared: the disk row is judged on the folder as it is now.
    std::optional<AppClock::time_point> start_asked_at;
};

struct App {
    static std::unique_ptr<App> create(const CreationContext& context, AppServices services = real_app_services());

    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // The per-frame update; inside an ImGui frame, on the interface thread.
    void update(FrameIo& frame);
    // Once, when the window closes: stops every worker and waits for it (each
    // wait bounded; nothing is slept). True when all have ended; false when
    // one is still busy past its bound, and the caller should then end the
    // process with std::quick_exit rather than run destructors beside it.
    [[nodiscard]] bool on_exit();

    // Actions the pages call. None waits; problems land in a field a page shows.
    void save_settings();
    void start_obs_install();
    void start_recording(bool is_sound_test);
    void refresh_checks(bool force);
    void apply_recordings_dir();
    void start_transcription(const std::filesystem::path& video);
    void start_summary(const std::filesystem::path& video);
    bool transcription_tools_ready() const;
    // Raise a running job's cancel flag; the job then ends with its final event.
    void cancel_transcription();
    void cancel_summary();
    // Stop a running job and forget the last one's stage, result and error.
    void clear_transcription();
    void clear_summary();
    // Reads the settings' audio-device lists on a helper thread, unless a
    // reading runs; collect_audio_devices (pages/settings.h) takes them.
    void read_audio_devices();

    void send_recorder_command(RecorderCommand command);
    AppClock::time_point now() const { return services.now(); }

    // The window's helpers and what the system gives.
    AppServices services;
    RepaintHandle repaint;
    Ui* ui = nullptr;

    // Settings, folders and OBS.
    Config config;
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> obs_path;
    std::string recordings_dir_text;
    LatestResult<SettingsWrite> settings_save{repaint}; // the settings file's writer, off the frame

    // Workers.
    RecorderHandle recorder_handle;
    ObsInstallView obs_install;
    AnalysisJob analysis_job;
    SummaryJob summary_job;
    std::optional<std::filesystem::path> pending_summary;
    UpdateUi update_ui;

    // Recording.
    RecState rec_state;
    SoundTest sound_test;
    LevelTriple level_holds;
    AppClock::time_point levels_updated_at;
    std::vector<std::string> notices;
    std::optional<std::string> banner;
    std::optional<FinishedBanner> finished_banner;
    std::optional<Flash> flash;
    Questions questions;

    // Hotkeys, listening only while a recording runs.
    std::array<HotkeySlot, 2> hotkeys; // [MARKER_HOTKEY], [GUEST_HOTKEY]

    ZoomWatch zoom; // automatic recording

    // Page choices and caches.
    uint8_t page = 0;         // a Page
    PageStates pages;
    std::vector<Monitor> screens;
    size_t screen_index = 0;
    std::string session_name;
    float planned_hours = 3.0f;
    bool uses_headset = true;
    std::vector<CheckRow> checks;
    std::optional<AppClock::time_point> checks_refreshed_at;
    std::string transcribe_path;
    LatestResult<FreeSpace> free_space{repaint}; // the disk row's measure, taken off the frame
    LatestResult<FolderCreation> recordings_dir_creation{repaint}; // the folder field's folder, made off the frame
    std::optional<TranscriptionPanelFacts> transcription_panel_facts;

    // Look.
    std::optional<Texture> logo_texture;
    SocialTextures social_icons; // light and dark

private:
    App(const CreationContext& context, AppServices services);
};

// Config.ui_scale clamped to 0.8 … 1.4.
float interface_zoom(float ui_scale);
// HH:MM:SS, hours unbounded.
std::string clock_text(std::chrono::seconds elapsed);
