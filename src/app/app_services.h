// What the application asks of the system, in one record, so that tests can
// give it a fake clock, fake windows and channels of their own. The defaults
// are the real ones (real_app_services()).
#pragma once

#include "app/desktop_services.h"
#include "hotkey/hotkey.h"
#include "audio_devices/device_lists.h"
#include "obs/install_lookup.h"
#include "platform/monitors.h"
#include "recorder/recorder.h"
#include "settings/config.h"
#include "settings/maker_site.h"
#include "sync/job_handle.h"
#include "sync/repaint.h"
#include "update/installer.h"
#include "update/update_site.h"
#include "update/workers.h"
#include "visio/meeting_window.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

struct AppServices {
    DesktopServices desktop; // the clock, the dialogs and the links, which pages reach themselves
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
    // Starts a global hotkey listener and waits (bounded) for its first reply.
    std::function<std::expected<HotkeyListener, HotkeyError>(const Hotkey&, const RepaintHandle&, DroppedJobs&)>
        start_hotkey_listener;
    // The self-update's check and download jobs (update/workers.h), and the
    // installer's start.
    std::function<JobHandle<UpdateCheckEvent>(UpdateSite, RepaintHandle)> start_update_check;
    std::function<JobHandle<UpdateDownloadEvent>(Manifest, DownloadedBytes, UpdateSite, RepaintHandle)>
        start_update_download;
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> run_installer;
    // The desktop's openers, which the pages' requests reach (app_requests.h).
    std::function<void(const std::filesystem::path&)> reveal_in_explorer;
    std::function<void(const std::filesystem::path&)> open_with_default_program;
    std::function<void()> open_notification_settings; // where "Ne pas déranger" is turned on
    // One audio-device listing (blocks up to about 2 s; run off the interface
    // thread).
    std::function<std::vector<AudioDevice>(AudioDirection)> list_audio_devices;
};

AppServices real_app_services();
