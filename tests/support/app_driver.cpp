#include "support/app_driver.h"

#include "settings/config.h"

#include <fstream>

AppDriver::AppDriver() : data_folder(temp.path() / "data") {}

AppDriver::~AppDriver()
{
    // A device listing still under way calls back into this driver.
    if (app && app->devices_reading)
        app->devices_reading->thread.wait_for(std::chrono::seconds(10));
    // The app's worker handles go before the channels the test holds.
    app.reset();
}

App& AppDriver::start()
{
    if (config && data_folder) {
        auto saved = save_config(*config, *data_folder);
        (void)saved;
    }
    AppServices services;
    services.now = [this] { return clock; };
    services.data_folder = data_folder;
    services.find_obs = [this](const Config&, const std::optional<std::filesystem::path>&) {
        ObsInstall found;
        found.exe = obs_exe;
        if (obs_exe)
            found.origin.kind = ObsOrigin::Kind::Custom;
        return found;
    };
    services.obs_process_running = [this](const std::filesystem::path&) { return obs_running; };
    services.list_monitors = [this] { return monitors; };
    services.visible_windows = [this] { return windows; };
    services.beep_warning = [this] { ++beeps; };
    services.spawn_recorder = [this](RepaintHandle) {
        auto [command_tx, command_rx] = make_channel<RecorderCommand>();
        auto [event_tx, event_rx] = make_channel<RecorderEvent>();
        commands.emplace(std::move(command_rx));
        events.emplace(std::move(event_tx));
        return RecorderHandle{std::move(command_tx), std::move(event_rx), WorkerThread{}};
    };
    services.list_audio_devices = [this](AudioDirection direction) {
        if (before_listing)
            before_listing();
        ++device_listings;
        return direction == AudioDirection::Microphones ? mic_devices : output_devices;
    };
    services.choose_folder = [this](const std::string& title, const std::optional<std::filesystem::path>&) {
        folder_dialogs.push_back(title);
        return chosen_folder;
    };
    CreationContext context{RepaintHandle{}, &h.ui};
    h.io(); // makes the test's ImGui context current
    app = App::create(context, std::move(services));
    return *app;
}

FrameIo AppDriver::frame(bool close_requested)
{
    FrameIo io;
    io.close_requested = close_requested;
    h.frame([&] { app->update(io); });
    last_frame_ = io;
    return io;
}

std::vector<RecorderCommand> AppDriver::take_commands()
{
    std::vector<RecorderCommand> taken;
    while (auto command = commands->try_receive())
        taken.push_back(std::move(*command));
    return taken;
}

bool AppDriver::click(std::string_view label)
{
    return h.click(label, [&] {
        FrameIo io;
        app->update(io);
        last_frame_ = io;
    });
}

nlohmann::json AppDriver::saved_config() const
{
    if (!data_folder)
        return nullptr;
    std::ifstream file(*data_folder / "config.json");
    if (!file)
        return nullptr;
    return nlohmann::json::parse(file, nullptr, false);
}
