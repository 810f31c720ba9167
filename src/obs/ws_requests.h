// The obs-websocket requests and waits that run a recording: name the file
// and choose the folder, start, follow the status, stop, and wait for OBS to
// confirm the start and the stop. Requests go through obs_ws_request (ids,
// 10 s answer limit, retries on code 207); waits read events through
// obs_ws_next_event.
//
// Order on one connection: set_profile_parameter (file name), set_record_directory,
// obs_ws_request(client, "StartRecord"), wait_started (30 s), record_status at
// every status tick, then stop_record and wait_stopped (120 s).
#pragma once

#include "obs/ws.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

// The answer to "GetRecordStatus".
struct RecordStatus {
    bool output_active = false;     // "outputActive"
    uint64_t output_duration_ms = 0; // "outputDuration": recording time as OBS counts it
    uint64_t output_bytes = 0;      // "outputBytes": size of the file so far
};

// Reads a "GetRecordStatus" answer leniently: a field that is missing or not
// of its type (a duration of 1500.0 or -1 included) keeps its default.
RecordStatus record_status_from_response(const nlohmann::json& response_data);

// "SetProfileParameter" with the three texts.
[[nodiscard]] std::expected<void, ObsError> obs_ws_set_profile_parameter(ObsClient& client,
                                                                         const std::string& category,
                                                                         const std::string& name,
                                                                         const std::string& value);

// "SetRecordDirectory" with the folder as obs_folder_text writes it (on
// Windows every backslash turned into "/").
// obs-websocket 5.1 (OBS 29) does not know this request (code 204): the
// folder is then set in the profile's advanced output settings
// (AdvOut/RecFilePath), which OBS reads when the recording starts.
[[nodiscard]] std::expected<void, ObsError> obs_ws_set_record_directory(ObsClient& client,
                                                                        const std::filesystem::path& folder);

[[nodiscard]] std::expected<RecordStatus, ObsError> obs_ws_record_status(ObsClient& client);

// "StopRecord". The path of the finished file when the answer holds one.
[[nodiscard]] std::expected<std::optional<std::string>, ObsError> obs_ws_stop_record(ObsClient& client);

// Waits until OBS reports the recording started. A stopped state fails at
// once; other events are dropped; Timeout once `limit` has passed.
[[nodiscard]] std::expected<void, ObsError> obs_ws_wait_started(ObsClient& client, std::chrono::milliseconds limit);

// Waits until OBS reports the recording stopped and gives the file's path
// carried by that event (a stopped state without one is an error).
[[nodiscard]] std::expected<std::string, ObsError> obs_ws_wait_stopped(ObsClient& client,
                                                                       std::chrono::milliseconds limit);
