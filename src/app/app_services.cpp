#include "app/app_services.h"

#include "files/folders.h"
#include "obs/process.h"
#include "platform/beep.h"
#include "platform/folder_dialog.h"

AppServices real_app_services()
{
    AppServices services;
    services.now = [] { return AppClock::now(); };
    services.data_folder = data_dir();
    services.find_obs = [](const Config& config, const std::optional<std::filesystem::path>& data) {
        return find_obs(config, data);
    };
    services.obs_process_running = [](const std::filesystem::path& exe) { return find_obs_process(exe).has_value(); };
    services.list_monitors = [] { return list_monitors(); };
    services.visible_windows = [] { return enum_visible_windows(); };
    services.beep_warning = [] { beep_warning(); };
    services.spawn_recorder = [](RepaintHandle repaint) { return spawn_recorder(std::move(repaint)); };
    services.choose_folder = [](const std::string& title, const std::optional<std::filesystem::path>& start) {
        return choose_folder(title, start);
    };
    services.list_audio_devices = [](AudioDirection direction) { return list_audio_devices(direction); };
    return services;
}
