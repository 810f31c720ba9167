// The recordings list's rows are read on a helper thread: walking the
// recordings folder and looking beside each video touch the disk, and a slow
// or network folder must not hold a frame. Each row carries every fact the
// list shows, so drawing it reads nothing.
//
//     start_recordings_scan(scan, effective_recordings_dir(config.recordings_dir), WakeWindow::Yes);
//     ...
//     if (scan.poll())
//         use(scan.latest()->recordings);
//
// One listing at a time; the frame keeps using the last result meanwhile.
// When to list again is the page facts' schedule's business (page_facts.h).
#pragma once

#include "session/listing.h"
#include "session/video_files.h"
#include "sync/latest_result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The listing asks for this many sessions, whatever a list then shows.
inline constexpr size_t RECORDINGS_SCAN_LIMIT = 200;

// One recording as its row shows it.
struct RecordingRow {
    ListedSession session;
    std::optional<VideoFiles> files;            // none when the session names no video
    bool transcribed = false;                   // has_transcript
    bool guide_present = false;                 // is_existing_regular_file of the guide
    std::optional<std::string> formatted_title; // of the "txt" file, when it has one
};

struct RecordingsScanResult {
    std::vector<RecordingRow> recordings; // newest first
};

// latest() is empty until a first listing has come back.
using RecordingsScan = LatestResult<RecordingsScanResult>;

// The work of one listing: the sessions of the folder (none without a
// folder) and what lies beside their videos.
RecordingsScanResult scan_recordings(const std::optional<std::filesystem::path>& recordings_dir);

// Starts a listing, or has it wait for the one under way. With
// WakeWindow::Yes the window is asked for a frame once the listing is in;
// otherwise the next frame that comes takes it.
void start_recordings_scan(RecordingsScan& scan, std::optional<std::filesystem::path> recordings_dir,
                           WakeWindow wake);
