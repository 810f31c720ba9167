// The recordings list's rows are read on a helper thread: walking the
// recordings folder and looking beside each video touch the disk, and a slow
// or network folder must not hold a frame. Each row carries every fact the
// list shows, so drawing it reads nothing.
//
//     if (scan.poll())
//         use(scan.latest()->recordings);
//     if (!scan.busy() && due)
//         start_recordings_scan(scan, effective_recordings_dir(config.recordings_dir), WakeWindow::No);
//
// One listing at a time; the frame keeps using the last result meanwhile.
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
    bool guide_present = false;                 // the guide is a regular file (not followed through a link)
    std::optional<std::string> formatted_title; // the formatted text's title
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
// otherwise the next frame that comes takes it (an idle window draws one
// every 2 seconds, so a routine refresh never wakes it by itself).
void start_recordings_scan(RecordingsScan& scan, std::optional<std::filesystem::path> recordings_dir,
                           WakeWindow wake);
