/*
 * Implements the test driver for the whole application. start() writes any prepared config into
 * the data folder, fills AppServices with lambdas and creates the App. The lambdas record each
 * call in the driver's fields and return values the test set beforehand. frame() and click() run
 * the app's update inside the ImGui harness h and wait for background readers around each frame.
 * The channels made by the fake services let a test send recorder, hotkey and update events and
 * take the commands the app sends.
 */
#include "support/app_driver.h"

#include "app/app_steps.h"
#include "settings/config.h"
#include "update/workers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

// The data folder sits inside the temporary folder, so each driver has its own.
AppDriver::AppDriver() : data_folder(temp.path() / "data")
{
    h.host_window = false; // the app places its own panels
}

AppDriver::~AppDriver()
{
    // A reading still under way (a device listing, the windows) calls back
    // into this driver.
    if (app)
        (void)wait_page_facts_idle(app->facts, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    // The app's worker handles go before the channels the test holds.
    app.reset();
    // Closed only after the app is gone, because the app holds repaint handles made from this
    // target.
    if (repaint_target_)
        close_repaint_target(repaint_target_);
}

// Calls read_page_facts before the waits and again after them. The four readers waited on are the
// recordings, disk, system and clock readers.
void read_page_facts_now(App& app)
{
    // Not the device lists: a test may hold a listing while frames go on.
    read_page_facts(app);
    // One limit is shared by the four readers, and a reader still busy when it runs out is
    // reported as a failure.
    const auto limit = std::chrono::seconds(10);
    EXPECT_TRUE(app.facts.recordings.wait_idle(limit));
    EXPECT_TRUE(app.facts.disk.wait_idle(limit));
    EXPECT_TRUE(app.facts.system.wait_idle(limit));
    EXPECT_TRUE(app.facts.clock.wait_idle(limit));
    read_page_facts(app);
}

// Replaces any Config set earlier with fresh defaults. transcription_asked is set, and the
// recordings folder is placed under the temporary folder.
std::filesystem::path AppDriver::use_recordings_folder()
{
    obs_exe = temp.path() / "obs";
    config = default_config();
    config->transcription_asked = true;
    config->recordings_dir = temp.path() / "videos";
    return *config->recordings_dir;
}

App& AppDriver::start()
{
    // The save result is ignored. The file is written before App::create, so the app loads it at
    // start.
    if (config && data_folder) {
        auto saved = save_config(*config, *data_folder);
        (void)saved;
    }
    // Written after the save, so raw config_text replaces a saved config when both are set.
    if (config_text && data_folder) {
        std::filesystem::create_directories(*data_folder);
        std::ofstream(*data_folder / "config.json", std::ios::binary) << *config_text;
    }
    AppServices services;
    services.desktop.now = [this] { return clock; };
    services.data_folder = data_folder;
    // The install is reported as Custom only when obs_exe is set.
    services.find_obs = [this](const Config&, const std::optional<std::filesystem::path>&) {
        ObsInstall found;
        found.exe = obs_exe;
        if (obs_exe)
            found.origin.kind = ObsOrigin::Kind::Custom;
        return found;
    };
    services.obs_process_running = [this](const std::filesystem::path&) { return obs_running; };
    services.list_monitors = [this] { return monitors; };
    // Calls made on the test thread are counted apart from those made by background readers. The
    // test thread is the one that called start().
    services.visible_windows = [this, test_thread = std::this_thread::get_id()] {
        if (std::this_thread::get_id() == test_thread)
            ++window_looks;
        else
            ++window_readings;
        return windows;
    };
    // The test's own function is used when it set one, and the real disk query otherwise.
    services.free_disk_bytes = free_bytes;
    if (!services.free_disk_bytes)
        services.free_disk_bytes = [](const std::filesystem::path& folder) { return free_disk_bytes(folder); };
    // The returned error_code is empty when the folders were made.
    services.create_folders = create_folders;
    if (!services.create_folders)
        services.create_folders = [](const std::filesystem::path& folder) {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            return error;
        };
    services.beep_warning = [this] { ++beeps; };
    services.reveal_in_explorer = [this](const std::filesystem::path& path) { revealed.push_back(path); };
    services.open_with_default_program = [this](const std::filesystem::path& path) { opened.push_back(path); };
    services.open_notification_settings = [this] { ++notification_settings_opened; };
    // The driver keeps the command receiver and the event sender, and the app gets the other ends.
    // Each spawn replaces the previous pair, and the empty WorkerThread means no thread runs.
    services.spawn_recorder = [this](RepaintHandle) {
        auto [command_tx, command_rx] = make_channel<RecorderCommand>();
        auto [event_tx, event_rx] = make_channel<RecorderEvent>();
        commands.emplace(std::move(command_rx));
        events.emplace(std::move(event_tx));
        return RecorderHandle{std::move(command_tx), std::move(event_rx), WorkerThread{}};
    };
    services.start_hotkey_listener = [this](const Hotkey& hotkey, const RepaintHandle&,
                                            DroppedJobs&) -> std::expected<HotkeyListener, HotkeyError> {
        // A failure set by the test is returned before anything is recorded or made.
        if (hotkey_failure)
            return std::unexpected(*hotkey_failure);
        auto stop = HotkeyStopSignal::create();
        if (!stop)
            return std::unexpected(HotkeyError{HotkeyErrorKind::Register, stop.error()});
        auto [press_tx, press_rx] = make_channel<HotkeyPress>();
        hotkeys_started.push_back(hotkey);
        hotkey_presses.push_back(std::move(press_tx));
        // The test can supply the worker thread, and the listener gets an empty one otherwise.
        return HotkeyListener(std::move(press_rx), std::move(*stop), hotkey_thread ? hotkey_thread() : WorkerThread{},
                              hotkey_stop_bound);
    };
    services.update_site = update_site;
    services.desktop.maker_links = maker_links;
    // Chooses between the real update workers and fakes that hand the job's channel to the test.
    if (real_update_workers) {
        services.start_update_check = [](UpdateSite site, RepaintHandle repaint) {
            return start_update_check(std::move(site), std::move(repaint));
        };
        services.start_update_download = [](Manifest manifest, DownloadedBytes received, UpdateSite site,
                                            RepaintHandle repaint) {
            return start_update_download(std::move(manifest), std::move(received), std::move(site),
                                         std::move(repaint));
        };
    } else {
        // The sender and the repaint handle are kept so the test can send update events and wake
        // the app. A copy of the cancel flag is kept in update_cancels.
        services.start_update_check = [this](UpdateSite, RepaintHandle repaint) {
            auto [sender, receiver] = make_channel<UpdateCheckEvent>();
            update_checks.push_back({std::move(sender), std::move(repaint)});
            CancelFlag cancel;
            update_cancels.push_back(cancel);
            return JobHandle<UpdateCheckEvent>{std::move(receiver), cancel, WorkerThread{}};
        };
        services.start_update_download = [this](Manifest manifest, DownloadedBytes received, UpdateSite,
                                                RepaintHandle repaint) {
            auto [sender, receiver] = make_channel<UpdateDownloadEvent>();
            downloads.push_back(
                StartedDownload{std::move(manifest), std::move(received), {std::move(sender), std::move(repaint)}});
            CancelFlag cancel;
            update_cancels.push_back(cancel);
            return JobHandle<UpdateDownloadEvent>{std::move(receiver), cancel, WorkerThread{}};
        };
    }
    // The installer is recorded even when the test makes the start fail.
    services.run_installer = [this](const std::filesystem::path& installer) -> std::expected<void, std::string> {
        installers_started.push_back(installer);
        if (installer_refusal)
            return std::unexpected(*installer_refusal);
        return {};
    };
    // Each repaint request adds one to requests under the mutex and wakes wait_for_repaint.
    repaint_target_ = open_repaint_target([signal = repaint_signal_] {
        std::lock_guard lock(signal->mutex);
        ++signal->requests;
        signal->changed.notify_all();
    });
    services.desktop.choose_file = [this](const std::string& title, const FileFilter& filter) {
        file_dialogs.push_back(title);
        file_dialog_filters.push_back(filter);
        return file_to_choose;
    };
    // The before_listing hook runs before the listing is counted.
    services.list_audio_devices = [this](AudioDirection direction) {
        if (before_listing)
            before_listing();
        ++device_listings;
        return direction == AudioDirection::Microphones ? mic_devices : output_devices;
    };
    services.desktop.choose_folder = [this](const std::string& title, const std::optional<std::filesystem::path>&) {
        folder_dialogs.push_back(title);
        return chosen_folder;
    };
    CreationContext context{RepaintHandle{repaint_target_}, &h.ui};
    h.io(); // makes the test's ImGui context current
    // The app is created with the services the lambdas above fill in.
    app = App::create(context, std::move(services));
    return *app;
}

FrameIo AppDriver::frame(bool close_requested)
{
    FrameIo io;
    io.close_requested = close_requested;
    // The readings asked for by the last frame are in before this one draws,
    // as they would be a moment later in the window; those this frame asks
    // for have ended before the test changes what they read.
    auto wait_for_facts = [&] {
        if (wait_for_readers)
            EXPECT_TRUE(wait_page_facts_idle(app->facts, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    };
    wait_for_facts();
    h.frame([&] { app->update(io); });
    wait_for_facts();
    // Kept so the test can inspect the last frame's output after click() too.
    last_frame_ = io;
    return io;
}

std::vector<RecorderCommand> AppDriver::take_commands()
{
    std::vector<RecorderCommand> taken;
    // commands is set only after the app has spawned its recorder. Every command waiting at that
    // moment is taken.
    while (auto command = commands->try_receive())
        taken.push_back(std::move(*command));
    return taken;
}

// Returns whatever h.click returns for the label.
bool AppDriver::click(std::string_view label)
{
    // Frames first until the control stays in place: a window that just
    // appeared or changed size takes a frame or two to settle.
    auto place = [&]() -> std::optional<std::pair<ImVec2, ImVec2>> {
        const ProbedItem* item = h.ui.probe.find(label);
        if (!item)
            return std::nullopt;
        return std::pair(item->min, item->max);
    };
    frame();
    // Runs at most three more frames and stops once the control's top-left corner is in the same
    // place twice in a row or cannot be found.
    for (int n = 0; n < 3; ++n) {
        auto before = place();
        frame();
        auto after = place();
        if (!before || !after || (before->first.x == after->first.x && before->first.y == after->first.y))
            break;
    }
    // The click runs its own update with a fresh FrameIo instead of frame(), so no waiting for
    // readers happens around it.
    return h.click(label, [&] {
        FrameIo io;
        app->update(io);
        last_frame_ = io;
    });
}

bool AppDriver::wait_for_repaint(std::chrono::milliseconds limit)
{
    std::unique_lock lock(repaint_signal_->mutex);
    const bool came = repaint_signal_->changed.wait_for(
        lock, limit, [&] { return repaint_signal_->requests > repaint_signal_->seen; });
    // Updated even when the wait times out, so the next wait counts only new requests.
    repaint_signal_->seen = repaint_signal_->requests;
    return came;
}

// Returns null when there is no data folder or no file. Because exceptions are turned off, text
// that is not valid JSON gives nlohmann's discarded value.
nlohmann::json AppDriver::saved_config() const
{
    if (!data_folder)
        return nullptr;
    // Saving runs apart from the frame, so any pending write is given up to 10 seconds to finish.
    if (app)
        (void)app->settings_save.wait_idle(std::chrono::seconds(10)); // the write runs off the frame
    std::ifstream file(*data_folder / "config.json");
    if (!file)
        return nullptr;
    return nlohmann::json::parse(file, nullptr, false);
}

UpdateCheckEvent AppDriver::job_end_of(UpdateCheckResult result)
{
    // A failed check becomes a Failed event with its text, and any other result becomes Done.
    if (auto* failed = std::get_if<UpdateCheckResult::Failed>(&result.value))
        return UpdateCheckEvent{UpdateCheckEvent::Failed{std::move(failed->text)}};
    return UpdateCheckEvent{UpdateCheckEvent::Done{std::move(result)}};
}

UpdateDownloadEvent AppDriver::job_end_of(DownloadResult result)
{
    // A download error becomes a Failed event, and a success becomes Done with its value.
    if (!result)
        return UpdateDownloadEvent{UpdateDownloadEvent::Failed{std::move(result.error())}};
    return UpdateDownloadEvent{UpdateDownloadEvent::Done{std::move(*result)}};
}
