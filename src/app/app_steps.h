// The pieces of the per-frame update, each in its own file, in the order
// App::update runs them. Interface thread, inside a frame.
#pragma once

#include "app/disk_facts.h"
#include "app/frame.h"
#include "recorder/readiness.h"

#include <chrono>
#include <optional>
#include <span>
#include <vector>

struct App;

void drain_obs_install(App& app);              // the OBS installation's progress and end
void start_first_obs_install(App& app);        // while no OBS is known: one installation per run, by itself
void poll_settings_save(App& app);             // a settings write that ended: its failure to the banner
void poll_recordings_dir_creation(App& app);   // a recordings folder made: taken and saved, or its failure shown
void poll_analysis_job(App& app);              // the transcription's progress and end
void start_pending_summary(App& app);          // the automatic formatting after a transcription
void poll_summary_job(App& app);               // the formatting's progress and end
void run_update_steps(App& app, FrameIo& frame); // the self-update's checks and download
void handle_recorder_events(App& app, FrameIo& frame); // what the recording worker sent
void run_zoom_detection(App& app);             // the automatic recording's watch on the meeting
void update_hotkeys(App& app);                 // the hotkeys' listeners and presses
// Stops the hotkeys' listeners, each waited for at most `wait` (its own
// bound when none); a thread still busy then is kept with the jobs let go,
// which the program's exit waits for.
void stop_hotkey_listeners(App& app, std::optional<std::chrono::milliseconds> wait);
// What the pages show of the disk and of the system (page_facts.h): takes
// what the readers brought, asks each again as the schedule table says, and
// derives the readiness rows. Right before the pages draw.
void read_page_facts(App& app);
// The record page's four readiness rows from the last system reading, the
// settings and the page's choices; the automatic start judges them too.
std::vector<CheckRow> readiness_rows(const App& app);
// The disk facts as last read, for the pages: the tools of the data folder
// in use (none until read, or without a data folder), and the videos read.
const ToolsOnDisk* tools_on_disk(const App& app);
std::span<const VideoOnDisk> videos_on_disk(const App& app);

// The central panel: the OBS preparation screen while no OBS is known,
// otherwise the current page.
void show_page(App& app);

// Runs the requests the pages queued while drawing, in order; true when
// there was one (what it changed shows in the next frame).
bool run_app_requests(App& app);

void show_update_window(App& app, FrameIo& frame); // the update window, last
