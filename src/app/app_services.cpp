#include "app/app_services.h"

#include "files/folders.h"
#include "obs/process.h"
#include "platform/beep.h"
#include "recorder/readiness.h"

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
    services.free_disk_bytes = [](const std::filesystem::path& folder) { return free_disk_bytes(folder); };
    services.beep_warning = [] { beep_warning(); };
    services.spawn_recorder = [](RepaintHandle repaint) { return spawn_recorder(std::move(repaint)); };
    return services;
}
