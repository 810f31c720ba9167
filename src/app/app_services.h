// What the application asks of the system, in one record, so that tests can
// give it a fake clock, fake windows and channels of their own. The defaults
// are the real ones (real_app_services()).
#pragma once

#include "hotkey/hotkey.h"
#include "audio_devices/audio_devices.h"
#include "obs/install_lookup.h"
#include "platform/file_dialog.h"
#include "platform/monitors.h"
#include "recorder/recorder.h"
#include "sync/cancel_flag.h"
#include "settings/config.h"
#include "settings/maker_site.h"
#include "sync/event_sink.h"
#include "sync/repaint.h"
#include "sync/worker_thread.h"
#include "update/check.h"
#include "update/installer.h"
#include "update/update_site.h"
#include "visio/meeting_window.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using AppClock = std::chrono::steady_clock;

struct AppServices {
    std::function<AppClock::time_point()> now;
    std::optional<std::filesystem::path> data_folder;               // data_dir() in the program
    std::function<ObsInstall(const Config&, const std::optional<std::filesystem::path>&)> find_obs;
    std::function<bool(const std::filesystem::path&)> obs_process_running; // that very executable runs
    std::function<std::vector<Monitor>()> list_monitors;
    std::function<std::vector<WindowInfo>()> visible_windows;
    std::function<std::optional<uint64_t>(const std::filesystem::path&)> free_disk_bytes; // may block: helper thread only
    // Creates a folder and its missing parents; may block: helper thread only.
    std::function<std::error_code(const std::filesystem::path&)> create_folders;
    std::function<void()> beep_warning;
    std::function<RecorderHandle(RepaintHandle)> spawn_recorder;
    // The build's update source; none: no update is ever asked for.
    std::optional<UpdateSite> update_site;
    MakerLinks maker_links; // the About tab's links row; an empty address hides its entry
    // Starts a global hotkey listener and waits (bounded) for its first reply.
    std::function<std::expected<HotkeyListener, HotkeyError>(const Hotkey&, const RepaintHandle&)> start_hotkey_listener;
    // The self-update's check and download threads (update/workers.h), each
    // with the flag that ends it at the program's exit, and the installer's start.
    std::function<WorkerThread(EventSink<UpdateCheckResult>, UpdateSite, CancelFlag)> start_update_check;
    std::function<WorkerThread(Manifest, DownloadedBytes, EventSink<DownloadResult>, UpdateSite, CancelFlag)>
        start_update_download;
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> run_installer;
    // The desktop's openers.
    std::function<void(const std::filesystem::path&)> reveal_in_explorer;
    std::function<void(const std::filesystem::path&)> open_with_default_program;
    std::function<void()> open_notification_settings; // where "Ne pas déranger" is turned on
    // The file-open dialog (blocks until closed; nothing on a cancel).
    std::function<std::optional<std::filesystem::path>(const std::string& title, const FileFilter&)> choose_file;
    // The settings' folder chooser (blocks until closed; nothing on a cancel)
    // and one audio-device listing (blocks up to about 2 s; run off the
    // interface thread).
    std::function<std::optional<std::filesystem::path>(const std::string&, const std::optional<std::filesystem::path>&)>
        choose_folder;
    std::function<std::vector<AudioDevice>(AudioDirection)> list_audio_devices;
};

AppServices real_app_services();
