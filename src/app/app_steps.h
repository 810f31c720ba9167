// The pieces of the per-frame update, each in its own file, in the order
// App::update runs them. Interface thread, inside a frame.
#pragma once

#include "app/disk_facts.h"
#include "app/frame.h"

#include <span>

struct App;

void drain_obs_install(App& app);              // step 1
void poll_settings_save(App& app);             // a settings write that ended: its failure to the banner
void poll_recordings_dir_creation(App& app);   // a recordings folder made: taken and saved, or its failure shown
void poll_analysis_job(App& app);              // step 2
void start_pending_summary(App& app);          // step 3
void poll_summary_job(App& app);               // step 4
void run_update_steps(App& app, FrameIo& frame); // step 5
void handle_recorder_events(App& app, FrameIo& frame); // step 6
void run_zoom_detection(App& app);             // step 7
void update_hotkeys(App& app);                 // step 10
// What the pages show of the disk and of the system, read off the frame:
// takes what the readers brought (the recordings listing, the disk facts,
// the audio-device lists) and asks them again when due. Right before the
// pages draw.
void read_page_facts(App& app);
// The audio-device lists, once the reading App::read_audio_devices started
// has given them; part of read_page_facts.
void collect_audio_devices(App& app);
// The disk facts, taken and asked again when due; part of read_page_facts,
// and the first reading App::create asks for.
void refresh_disk_facts(App& app);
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

void show_update_window(App& app, FrameIo& frame); // step 14
