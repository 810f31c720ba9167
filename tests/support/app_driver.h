// The application driven frame by frame without a window: a real ImGui
// context (HeadlessUi), a clock the test moves, fake windows, monitors and
// OBS, and the recording worker's channels held by the test.
//
//   AppDriver d;                                  // data folder in a temp folder
//   d.config.quality = "haute";                   // before start()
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
#include <functional>
#include <string>
#include <filesystem>
#include <memory>
#include <optional>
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
    std::optional<std::filesystem::path> obs_exe;     // what find_obs finds; none: the preparation screen
    bool obs_running = false;
    std::vector<Monitor> monitors;
    std::vector<WindowInfo> windows;
    int beeps = 0;
    std::vector<AudioDevice> mic_devices;    // what an audio-device listing finds
    std::vector<AudioDevice> output_devices;
    std::function<void()> before_listing;    // runs on the listing thread before it answers
    std::atomic<int> device_listings = 0;    // listings made, one per direction
    std::optional<std::filesystem::path> chosen_folder; // the folder dialog's answer; none: cancelled
    std::vector<std::string> folder_dialogs;  // the titles of the folder dialogs shown
    AppClock::time_point clock = AppClock::time_point(std::chrono::hours(1000));

    // The recording worker's other ends.
    std::optional<Receiver<RecorderCommand>> commands;
    std::optional<Sender<RecorderEvent>> events;

    HeadlessUi h;
    std::unique_ptr<App> app;

    // Builds the App with the fakes above.
    App& start();
    // One frame; `close_requested` as the window would report it.
    FrameIo frame(bool close_requested = false);
    void advance(std::chrono::milliseconds by) { clock += by; }
    // Every command the app sent since the last call, in order.
    std::vector<RecorderCommand> take_commands();
    // Clicks the control drawn under the label (a frame to hover, press, release).
    bool click(std::string_view label);
    // The settings file in the data folder as JSON; null when there is none.
    nlohmann::json saved_config() const;
    // Whether a window of that title showed in the last frame.
    bool window_shown(std::string_view title) const { return h.window_shown(title); }

private:
    FrameIo last_frame_;
};
