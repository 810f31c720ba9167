// A stand-in OBS for the recording worker's tests: an OBS copy whose
// executable is the test helper (a process that only waits to be closed),
// and the behaviour of a recording OBS on a scripted obs-websocket server,
// with recording time running as fast as the script says.
//
//     TempFolder folder;
//     fs::path obs_exe = make_fake_obs_copy(folder.path() / "obs");
//     auto recording = std::make_shared<ScriptedRecording>(fake_obs_root(obs_exe), RecordingScript{...});
//     ScriptedObsServer server(recording->connection());
//     ...spawn_recorder with options.obs_port = server.port()...
//
// The server checks that the client identifies with the password the worker
// wrote into the copy's settings.
#pragma once

#include "recorder/recorder.h"
#include "support/scripted_obs_server.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One answer to "GetRecordStatus".
struct StatusAnswer {
    bool answer = true;          // false: no answer at all, so the client's wait runs out
    bool active = true;          // outputActive
    int64_t duration_ms = 0;     // outputDuration
    uint64_t bytes = 0;          // outputBytes
    std::vector<std::string> events_after = {}; // message texts sent right after the answer
};

struct RecordingScript {
    bool confirm_start = true;            // STARTED follows the answer to StartRecord
    std::vector<StatusAnswer> statuses = {}; // one per request in order; the last one repeats
    std::optional<int64_t> stop_refusal = {}; // StopRecord refused with this code
    bool stop_path_in_answer = true;      // the StopRecord answer carries outputPath (STOPPED always does)
};

class ScriptedRecording {
public:
    ScriptedRecording(std::filesystem::path obs_root, RecordingScript script);

    // Hello, then every message answered as the script says.
    obs_script::Script connection();

    // Requests seen so far, by type, in order ("GetRecordStatus", ...).
    std::vector<std::string> requests() const;
    // The parameters of the requests: the file name and the folder given.
    std::string file_name_format() const;
    std::string record_directory() const;
    // The video the stop reported (created, a few bytes), or empty.
    std::filesystem::path video() const;

private:
    std::vector<std::string> respond(const nlohmann::json& message);

    mutable std::mutex mutex_;
    std::filesystem::path obs_root_;
    RecordingScript script_;
    std::vector<std::string> requests_;
    size_t status_index_ = 0;
    std::string file_name_format_;
    std::string record_directory_;
    std::filesystem::path video_;
};

// Copies the test helper into <root>/bin/64bit as OBS's executable, marks the
// copy portable and gives it a finished OBS log (no encoder probe needed).
// Gives the executable's path.
std::filesystem::path make_fake_obs_copy(const std::filesystem::path& root);

// <exe>/../../.. .
std::filesystem::path fake_obs_root(const std::filesystem::path& obs_exe);

// An InputVolumeMeters event with one stereo peak per named input.
std::string volume_meters_text(const std::vector<std::pair<std::string, double>>& peaks);

// The recording worker's options against the stand-in OBS on `port`, with
// limits short enough for tests: every wait ends in a few seconds.
RecorderOptions fast_options(uint16_t port);
