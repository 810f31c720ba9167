// The application object: the one record the interface thread owns between
// frames. Pages never see it: show_page and the panels hand each page the
// records it reads and writes, and the actions it asks for come back as
// requests (app_requests.h) that update runs after drawing. Workers reach it
// only through their channels.
//
//   auto app = App::create(context);       // once the window and ImGui exist
//   FrameIo io; io.close_requested = ...;
//   app->update(io);                       // every frame, inside an ImGui frame
//   if (!app->on_exit()) std::quick_exit(0); // once, when the window closes (the rule: window.cpp)
#pragma once

#include "app/app_records.h"
#include "app/app_requests.h"
#include "app/app_services.h"
#include "app/disk_facts.h"
#include "app/page_facts.h"
#include "app/embedded_images.h"
#include "app/frame.h"
#include "app/jobs.h"
#include "app/rec_state.h"
#include "app/updater/update_ui.h"
#include "app/window.h"
#include "recorder/readiness.h"
#include "recorder/recorder.h"
#include "settings/config.h"
#include "sync/latest_result.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Ui;

struct App {
    static std::unique_ptr<App> create(const CreationContext& context, AppServices services = real_app_services());

    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // The per-frame update; inside an ImGui frame, on the interface thread.
    void update(FrameIo& frame);
    // Once, when the window closes: stops every worker and waits for it and
    // for every reader of the App's (each wait bounded; nothing is slept).
    // True when none of them runs any more; false when one is still busy
    // past its bound, and the caller must then end the process with
    // std::quick_exit rather than run destructors beside it.
    [[nodiscard]] bool on_exit();

    // The actions the pages' requests run. None waits; problems land in a
    // field a page shows.
    void save_settings();
    void start_obs_install();
    void start_recording(bool is_sound_test);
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

    void send_recorder_command(RecorderCommand command);
    // Shows a text in the record page's red banner, in place of the last one.
    void show_banner(std::string text);
    AppClock::time_point now() const { return services.desktop.now(); }

    // The window's helpers and what the system gives.
    AppServices services;
    RepaintHandle repaint;
    Ui* ui = nullptr;

    // Settings, folders and OBS.
    Config config;
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> obs_path;
    LatestResult<SettingsWrite> settings_save{repaint}; // the settings file's writer, off the frame

    // Workers.
    RecorderHandle recorder_handle;
    ObsInstallView obs_install;
    AnalysisJob analysis_job;
    SummaryJob summary_job;
    std::optional<std::filesystem::path> pending_summary;
    UpdateUi update_ui;
    DroppedJobs dropped_jobs; // let go, still waited for at the exit

    // Recording.
    RecState rec_state;
    SoundTest sound_test;
    LevelTriple level_holds;
    AppClock::time_point levels_updated_at;
    std::vector<std::string> notices;
    std::optional<std::string> banner;
    // How many texts show_banner has shown: work asked for while one text
    // showed tells by this number, when it lands, whether that text is still
    // the one shown.
    uint64_t banners_shown = 0;
    std::optional<FinishedBanner> finished_banner;
    std::optional<Flash> flash;
    Questions questions;

    // Hotkeys, listening only while a recording runs.
    std::array<HotkeySlot, 2> hotkeys; // [MARKER_HOTKEY], [GUEST_HOTKEY]

    ZoomWatch zoom; // automatic recording

    // Page choices and caches.
    Page page = Page::Home;
    AppRequests requests;     // asked for while drawing this frame
    PageStates pages;
    PageFacts facts{repaint}; // what the pages show of the disk and the system, read off the frame
    std::vector<Monitor> screens;
    size_t screen_index = 0;
    LatestResult<FolderCreation> recordings_dir_creation{repaint}; // the folder field's folder, made off the frame
    // The folder being made for the recordings setting, the last one typed
    // or chosen, until its creation lands: the field shows it after a
    // cancelled "Parcourir…".
    std::optional<std::filesystem::path> recordings_dir_coming;
    // The number of the last folder typed or chosen that changed what the
    // setting is to name (the folder in use typed back while another is
    // being made included). Each creation carries the number it answers; only
    // the last one's landing changes anything.
    uint64_t recordings_dir_request = 0;

    // Look.
    std::optional<Texture> logo_texture;
    SocialTextures social_icons; // light and dark

private:
    App(const CreationContext& context, AppServices services);
};

// Config.ui_scale clamped to ZOOM_MIN … ZOOM_MAX (ui.h).
float interface_zoom(float ui_scale);
