// The recordings list's cache is filled on a helper thread: walking the
// recordings folder and reading the formatted titles touch the disk, and a
// slow or network folder must not hold a frame.
//
//   if (scan.poll())
//       use(*scan.latest());
//   if (!scan.busy() && due)
//       start_recordings_scan(scan, effective_recordings_dir(config.recordings_dir), WakeWindow::No);
//
// One listing at a time; the frame keeps using the last result meanwhile.
#pragma once

#include "session/listing.h"
#include "sync/latest_result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The listing asks for this many sessions, whatever a list then shows.
inline constexpr size_t RECORDINGS_SCAN_LIMIT = 200;

struct RecordingsScanResult {
    std::vector<ListedSession> recordings;                   // newest first
    std::map<std::filesystem::path, std::string> summary_titles; // video path → formatted title
};

// latest() is empty until a first listing has come back.
using RecordingsScan = LatestResult<RecordingsScanResult>;

// The work of one listing: the sessions of the folder (none without a
// folder) and the titles of the formatted texts beside their videos.
RecordingsScanResult scan_recordings(const std::optional<std::filesystem::path>& recordings_dir);

// Starts a listing, or has it wait for the one under way. With
// WakeWindow::Yes the window is asked for a frame once the listing is in;
// otherwise the next frame that comes takes it (an idle window draws one
// every 2 seconds, so a routine refresh never wakes it by itself).
void start_recordings_scan(RecordingsScan& scan, std::optional<std::filesystem::path> recordings_dir,
                           WakeWindow wake);
