// The recording loop: where the worker stays while OBS records, whether the
// recording was started (start.h) or taken over after a restart (resume.h).
//
//     auto ended = recording_loop(std::move(run), commands, sink, options);
//     if (!ended) return std::unexpected(ended.error()); // the worker sends Failed
//
// Each pass takes at most one command without waiting (Stop, markers), reads
// OBS's events for options.limits.pump and forwards the levels; every
// status_tick it asks OBS for the record status, checks the recording's
// health and sends Status. It ends by the stop sequence (Stop, the window
// gone, or a sound test's length reached), or when OBS lost the recording.
//
// Runs on the worker thread only.
#pragma once

#include "obs/profile.h"
#include "obs/ws.h"
#include "recorder/recorder.h"
#include "session/session.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Everything one run of the loop owns.
struct RecordingRun {
    ObsClient client;                    // connected and identified
    SessionRecord record;                // rewritten after markers and at the end
    std::filesystem::path folder;        // the session folder: the video's, and the disk watched
    std::filesystem::path session_file;  // where the record is rewritten
    std::filesystem::path obs_exe;       // for closing OBS
    std::string ws_password;             // for reconnecting after a failed status request
    Quality quality = Quality::Standard; // the data rate of the health rules
    std::optional<std::chrono::milliseconds> max_duration; // a sound test's length
    // The instant the video's time was 0. Markers are timed from it: OBS's
    // own recording time counts the frames it produced, and runs seconds
    // behind the video when OBS lags (a busy computer, software rendering),
    // while the video's timeline follows the clock.
    std::chrono::steady_clock::time_point video_start;
    // How many of the record's markers the session file holds. Fewer after a
    // failed rewrite: the file is then rewritten at every tick until it
    // succeeds, and at the end.
    size_t markers_in_file = 0;
};

// Runs until the recording ends. A marker carries the time of its press in
// the video (pressed_at - video_start, 0 for a press before the start). Success after a normal stop (Finished has
// been sent); otherwise the text for Failed. The connection is closed in
// every case when it returns.
//
// Endings:
// - the stop sequence: Stopping, "StopRecord" and OBS's confirmation, then
//   OBS closed; the session finished (or interrupted when the stop failed),
//   the markers file beside the video, Finished;
// - a status request that fails while the copy's OBS no longer runs (killed,
//   crashed): at once, the session interrupted, the text saying where the
//   video so far is;
// - a status request that fails even after reconnecting (tried while that
//   OBS runs): the session interrupted, OBS left running ("…
//   L'enregistrement continue peut-être dans OBS.");
// - OBS not recording at three ticks in a row: the session interrupted and
//   OBS closed, so that it does not sit hidden and refuse the next start.
// A failure while the disk was nearly full at the last tick (LowDisk) says
// the disk is full and which folder to free: OBS stops by itself then.
// Markers are never lost silently: when the final session file cannot be
// written, they go into the markers file ("<name>.reperes.csv", beside the
// video, which OBS names after the session), and when that fails too the
// failure text lists them.
[[nodiscard]] std::expected<void, std::string> recording_loop(RecordingRun run, Receiver<RecorderCommand>& commands,
                                                              const RecorderEventSink& sink,
                                                              const RecorderOptions& options);

// Takes every event queued in the client and gives the highest level of each
// of the three inputs among the volume meters; other events are discarded.
InputLevels read_input_levels(ObsClient& client);

// Connects to OBS on 127.0.0.1:port, retrying every limits.connect_retry_pause
// while the connection itself is refused (OBS still starting) until `limit`
// has passed, and, when `worth_retrying` is given, only while it holds (OBS
// still runs); any other failure (a refused password...) is given at once.
[[nodiscard]] std::expected<ObsClient, ObsError>
connect_obs_with_retry(const std::string& password, std::chrono::milliseconds limit, const RecorderOptions& options,
                       const std::function<bool()>& worth_retrying = {});

