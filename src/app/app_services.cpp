#include "app/app_services.h"

#include "files/folders.h"
#include "obs/obs_instance.h"
#include "platform/beep.h"
#include "recorder/readiness.h"
#include "platform/file_dialog.h"
#include "update/workers.h"
#include "shell/openers.h"

#include "platform/folder_dialog.h"

AppServices real_app_services()
{
    AppServices services;
    services.desktop.now = [] { return AppClock::now(); };
    services.data_folder = data_dir();
    services.update_site = built_update_site();
    services.desktop.maker_links = built_maker_site().links;
    services.find_obs = [](const Config& config, const std::optional<std::filesystem::path>& data) {
        return find_obs({config.custom_obs, config.obs_version}, data);
    };
    services.obs_process_running = [](const std::filesystem::path& exe) { return find_obs_process(exe).has_value(); };
    services.list_monitors = [] { return list_monitors(); };
    services.visible_windows = [] { return enum_visible_windows(); };
    services.free_disk_bytes = [](const std::filesystem::path& folder) { return free_disk_bytes(folder); };
    services.create_folders = [](const std::filesystem::path& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return error;
    };
    services.beep_warning = [] { beep_warning(); };
    services.spawn_recorder = [](RepaintHandle repaint) { return spawn_recorder(std::move(repaint)); };
    services.start_hotkey_listener = [](const Hotkey& hotkey, const RepaintHandle& repaint, DroppedJobs& left) {
        return start_hotkey_listener(hotkey, repaint, left);
    };
    services.start_update_check = [](UpdateSite site, RepaintHandle repaint) {
        return start_update_check(std::move(site), std::move(repaint));
    };
    services.start_update_download = [](Manifest manifest, DownloadedBytes received, UpdateSite site,
                                        RepaintHandle repaint) {
        return start_update_download(std::move(manifest), std::move(received), std::move(site), std::move(repaint));
    };
    services.run_installer = [](const std::filesystem::path& installer) { return run_installer(installer); };
    services.reveal_in_explorer = [](const std::filesystem::path& path) { reveal_in_explorer(path); };
    services.open_with_default_program = [](const std::filesystem::path& path) { open_with_default_program(path); };
    services.open_notification_settings = [] { open_notification_settings(); };
    services.desktop.choose_file = [](const std::string& title, const FileFilter& filter) {
        return choose_file_to_open(title, filter);
    };
    services.desktop.choose_folder = [](const std::string& title, const std::optional<std::filesystem::path>& start) {
        return choose_folder(title, start);
    };
    services.list_audio_devices = [](AudioDirection direction) { return list_audio_devices(direction); };
    return services;
}
