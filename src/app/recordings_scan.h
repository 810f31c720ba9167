// The recordings list's cache is filled on a helper thread: walking the
// recordings folder and reading the formatted titles touch the disk, and a
// slow or network folder must not hold a frame.
//
//   if (!scan.pending && due)
//       start_recordings_scan(scan, effective_recordings_dir(config.recordings_dir), repaint);
//   if (std::optional<RecordingsScanResult> done = take_recordings_scan(scan))
//       use(*done);
//
// One listing at a time; its result comes back through a channel followed by
// a repaint request. The frame keeps using the last result meanwhile.
#pragma once

#include "session/listing.h"
#include "sync/channel.h"
#include "sync/repaint.h"
#include "sync/worker_thread.h"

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

struct RecordingsScan {
    std::optional<Receiver<RecordingsScanResult>> pending; // a listing under way
    WorkerThread thread;
    bool listed_once = false; // a listing has come back since start-up
};

// The work of one listing: the sessions of the folder (none without a
// folder) and the titles of the formatted texts beside their videos.
RecordingsScanResult scan_recordings(const std::optional<std::filesystem::path>& recordings_dir);

// Starts a listing on its own thread; the caller checked that none is pending.
// With `wake_window` the window is asked for a frame once the listing is in;
// otherwise the next frame that comes takes it (an idle window draws one
// every 2 seconds, so a routine refresh never wakes it by itself).
void start_recordings_scan(RecordingsScan& scan, std::optional<std::filesystem::path> recordings_dir,
                           RepaintHandle repaint, bool wake_window);

// The pending listing's result once it has come back. A listing whose thread
// ended without a result (it cannot, short of a crash) is dropped.
std::optional<RecordingsScanResult> take_recordings_scan(RecordingsScan& scan);
