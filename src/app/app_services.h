// What the application asks of the system, in one record, so that tests can
// give it a fake clock, fake windows and channels of their own. The defaults
// are the real ones (real_app_services()).
#pragma once

#include "audio_devices/audio_devices.h"
#include "obs/install_lookup.h"
#include "platform/monitors.h"
#include "recorder/recorder.h"
#include "sync/repaint.h"
#include "update/update_site.h"
#include "visio/meeting_window.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using AppClock = std::chrono::steady_clock;

struct AppServices {
    std::function<AppClock::time_point()> now;
    std::optional<std::filesystem::path> data_folder;               // data_dir() in the program
    std::function<ObsInstall(const Config&, const std::optional<std::filesystem::path>&)> find_obs;
    std::function<bool(const std::filesystem::path&)> obs_process_running; // that very executable runs
    std::function<std::vector<Monitor>()> list_monitors;
    std::function<std::vector<WindowInfo>()> visible_windows;
    std::function<void()> beep_warning;
    std::function<RecorderHandle(RepaintHandle)> spawn_recorder;
    UpdateSite update_site;
    // The settings' folder chooser (blocks until closed; nothing on a cancel)
    // and one audio-device listing (blocks up to about 2 s; run off the
    // interface thread).
    std::function<std::optional<std::filesystem::path>(const std::string&, const std::optional<std::filesystem::path>&)>
        choose_folder;
    std::function<std::vector<AudioDevice>(AudioDirection)> list_audio_devices;
};

AppServices real_app_services();
