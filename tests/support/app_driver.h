// The application driven frame by frame without a window: a real ImGui
// context (HeadlessUi), a clock the test moves, fake windows, monitors and
// OBS, and the recording worker's channels held by the test.
//
//   AppDriver d;                                  // data folder in a temp folder
//   d.config = Config{.quality = Quality::Haute}; // before start()
//   d.start();                                    // App::create
//   d.events.send(RecorderEvent{...});            // as the worker would
//   FrameIo io = d.frame();                       // one App::update
//   d.advance(std::chrono::seconds(3));
//   EXPECT_TRUE(d.sent<RecorderCommand::Stop>());  // commands the app sent
//   d.click("Réglages");                          // through ImGui's hit-testing
#pragma once

#include "app/app.h"
#include "support/headless_ui.h"
#include "support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AppDriver {
public:
    AppDriver();
    ~AppDriver();

    // What the fakes answer; change them at any time.
    TempFolder temp;
    std::optional<std::filesystem::path> data_folder; // temp/data by default
    std::optional<Config> config;                     // written as config.json by start() when set
    std::optional<std::string> config_text;           // config.json's bytes, written by start() in place of config
    std::optional<std::filesystem::path> obs_exe;     // what find_obs finds; none: the preparation screen
    bool obs_running = false;
    std::vector<Monitor> monitors;
    std::vector<WindowInfo> windows;
    // The free-space measure, called on the app's helper thread: the real one
    // by default; set it before start().
    std::function<std::optional<uint64_t>(const std::filesystem::path&)> free_bytes;
    // The recordings folder's creation, on the app's helper thread: the real
    // one by default; set it before start().
    std::function<std::error_code(const std::filesystem::path&)> create_folders;
    // Calls of visible_windows: on the test's (the interface) thread, and on
    // the App's helper threads (the readiness rows' system reading).
    int window_looks = 0;
    std::atomic<int> window_readings = 0;
    int beeps = 0;
    std::vector<std::filesystem::path> revealed; // what the app showed in the file manager
    std::vector<std::filesystem::path> opened;   // what it opened with the default program
    int notification_settings_opened = 0;
    std::vector<AudioDevice> mic_devices;    // what an audio-device listing finds
    std::vector<AudioDevice> output_devices;
    std::function<void()> before_listing;    // runs on the listing thread before it answers
    std::atomic<int> device_listings = 0;    // listings made, one per direction
    std::optional<std::filesystem::path> chosen_folder; // the folder dialog's answer; none: cancelled
    std::vector<std::string> folder_dialogs;  // the titles of the folder dialogs shown
    AppClock::time_point clock = AppClock::time_point(std::chrono::hours(1000));
    // Hotkey listeners: each start succeeds with a listener whose presses the
    // test sends (hotkey_presses, in start order), unless hotkey_failure is set.
    std::optional<HotkeyError> hotkey_failure;
    // The thread each listener owns (none by default), and how long dropping
    // a listener waits for it.
    std::function<WorkerThread()> hotkey_thread;
    std::chrono::milliseconds hotkey_stop_bound = hotkey_stop_timeout;
    std::vector<Hotkey> hotkeys_started;
    std::vector<Sender<HotkeyPress>> hotkey_presses;
    std::optional<std::filesystem::path> file_to_choose; // the file dialog's answer; none: cancelled
    std::vector<std::string> file_dialogs;               // the titles of the file dialogs shown
    std::vector<FileFilter> file_dialog_filters;

    // The recording worker's other ends.
    std::optional<Receiver<RecorderCommand>> commands;
    std::optional<Sender<RecorderEvent>> events;

    // The self-update's jobs. Unless real_update_workers is set before
    // start(), the checks and downloads the app starts are held here (send
    // their one answer as the real job ends with it, or release the sender
    // to close the channel);
    // real ones run against update_site. The installer is never started: its
    // starts are recorded, and it fails with installer_refusal when set.
    // update_site stands for the one a build names; reset it for a build
    // that names none.
    bool real_update_workers = false;
    std::optional<UpdateSite> update_site = UpdateSite{
        .host = "maj.example", .public_key = {}, .download_page = "https://maj.example/telecharger", .ca_file = {}};
    MakerLinks maker_links{{
        {"Vidéos de présentation", "https://maj.example/videos"},
        {"Tutoriels en vidéo", "https://maj.example/tutoriels"},
        {"Site de Morvela", "https://maj.example/"},
        {"Code source de Morvela", "https://maj.example/code"},
    }};
    // The window's end of a held check or download.
    template <typename Event, typename Answer>
    struct HeldJobEnd {
        Sender<Event> sender;
        RepaintHandle repaint;
        // A failed answer ends the job Failed with its sentence, any other
        // Done with it.
        bool send(Answer answer) const
        {
            const bool sent = sender.send(job_end_of(std::move(answer)));
            repaint.request_repaint();
            return sent;
        }
    };
    static UpdateCheckEvent job_end_of(UpdateCheckResult result);
    static UpdateDownloadEvent job_end_of(DownloadResult result);
    std::vector<HeldJobEnd<UpdateCheckEvent, UpdateCheckResult>> update_checks; // in the order started
    struct StartedDownload {
        Manifest manifest;
        DownloadedBytes received;
        HeldJobEnd<UpdateDownloadEvent, DownloadResult> sink;
    };
    std::vector<StartedDownload> downloads;
    std::vector<CancelFlag> update_cancels; // of every check and download started, in order
    std::vector<std::filesystem::path> installers_started;
    std::optional<std::string> installer_refusal;

    HeadlessUi h;
    std::unique_ptr<App> app;

    // Before start(): a window past its first use, with OBS found and the
    // default settings but the recordings folder, <temp>/videos, returned.
    std::filesystem::path use_recordings_folder();
    // Builds the App with the fakes above.
    App& start();
    // One frame; `close_requested` as the window would report it. The page
    // facts asked for before it and during it are waited for, as if the
    // window had been given time, unless wait_for_readers is off.
    FrameIo frame(bool close_requested = false);
    bool wait_for_readers = true;
    void advance(std::chrono::milliseconds by) { clock += by; }
    // Every command the app sent since the last call, in order.
    std::vector<RecorderCommand> take_commands();
    // Clicks the control drawn under the label once it stays in place (a
    // frame or more to settle, then one to hover, press and release).
    bool click(std::string_view label);
    // Whether the last frame drew that plain text.
    bool shows_text(std::string_view text) const { return h.ui.probe.shows_text(text); }
    // Whether the last frame drew a control under that label.
    bool shows_control(std::string_view label) const { return h.ui.probe.find(label) != nullptr; }
    // The settings file in the data folder as JSON; null when there is none.
    nlohmann::json saved_config() const;
    // Whether a window of that title showed in the last frame.
    bool window_shown(std::string_view title) const { return h.window_shown(title); }
    // Waits at most `limit` for a worker's repaint request since the last call.
    bool wait_for_repaint(std::chrono::milliseconds limit);

private:
    FrameIo last_frame_;
    struct RepaintSignal {
        std::mutex mutex;
        std::condition_variable changed;
        int requests = 0;
        int seen = 0;
    };
    std::shared_ptr<RepaintSignal> repaint_signal_ = std::make_shared<RepaintSignal>();
    RepaintTarget repaint_target_;
};

// The pages' facts as App::update reads them before the pages draw, with the
// readings it asked for (but the device lists) waited for and taken, so that
// a page drawn next shows what is on disk now.
void read_page_facts_now(App& app);

// A job handle whose job reads as running for the rest of the test program:
// its channel stays open and silent (the sending end is kept, never used).
template <typename Event>
JobHandle<Event> silent_job_handle()
{
    static std::vector<Sender<Event>> kept;
    auto [sender, receiver] = make_channel<Event>();
    kept.push_back(std::move(sender));
    return JobHandle<Event>{std::move(receiver), CancelFlag{}, WorkerThread{}};
}
