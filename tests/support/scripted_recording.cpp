/*
 * Plays a recording OBS on the scripted websocket server. connection() gives a script of Hello and
 * then Serve, whose callback is respond(), so every message a client sends reaches respond() on
 * the server's thread. respond() logs the requests, keeps the file name and folder they set, and
 * builds answers and events from the RecordingScript. The accessors read those same fields from
 * the test's thread, which is why each of them and respond() take mutex_. The free functions lay
 * out a fake OBS folder on disk, build a volume-meter event and shorten the worker's limits.
 */
#include "support/scripted_recording.h"

#include "obs/obs_settings.h"
#include "platform/obs_install.h"
#include "support/temp_folder.h"

#include <fstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The status given to every accepted request; refusals use refused_status instead.
const json ok_status = {{"code", 100}, {"result", true}};

} // namespace

ScriptedRecording::ScriptedRecording(fs::path obs_root, RecordingScript script)
    : obs_root_(std::move(obs_root)), script_(std::move(script))
{
}

obs_script::Script ScriptedRecording::connection()
{
    // The lambda captures this, so the ScriptedRecording must outlive the server that plays this
    // script.
    return {obs_script::Hello{}, obs_script::Serve{[this](const json& message) { return respond(message); }}};
}

std::vector<std::string> ScriptedRecording::requests() const
{
    // Each accessor returns a copy taken under the lock, because respond() may change the field at
    // the same moment on the server's thread.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string ScriptedRecording::file_name_format() const
{
    std::lock_guard lock(mutex_);
    return file_name_format_;
}

std::string ScriptedRecording::record_directory() const
{
    std::lock_guard lock(mutex_);
    return record_directory_;
}

fs::path ScriptedRecording::video() const
{
    std::lock_guard lock(mutex_);
    return video_;
}

std::vector<std::string> ScriptedRecording::respond(const json& message)
{
    using obs_script::answer_text;
    using obs_script::record_state_text;
    // Messages that are not objects with an object "d" get no answer, and the same goes for any
    // opcode other than 1 (Identify) and 6 (request).
    std::lock_guard lock(mutex_);
    if (!message.is_object() || !message.contains("d") || !message["d"].is_object())
        return {};
    const json& data = message["d"];
    const int op = message.value("op", -1);
    if (op == 1) {
        // The worker must identify with the password it wrote for OBS.
        auto password = read_ws_password(obs_root_);
        // The proof is recomputed from the password the worker wrote into the copy and the salt
        // and challenge that a default Hello sends; with no password written, the placeholder text
        // never equals a client's proof, so the client gets no answer.
        std::string expected = password ? obs_script::expected_authentication(*password, obs_script::default_salt,
                                                                              obs_script::default_challenge)
                                        : std::string("<no password written>");
        if (data.value("authentication", "") != expected)
            return {}; // the client's wait for Identified runs out
        return {R"({"d":{"negotiatedRpcVersion":1},"op":2})"};
    }
    if (op != 6)
        return {};
    // Missing fields read as empty strings or an empty object, so a malformed request is still
    // logged, and with an empty type it falls through to the refusal at the end.
    const std::string id = data.value("requestId", "");
    const std::string type = data.value("requestType", "");
    const json request_data = data.value("requestData", json::object());
    // Every request is logged by type before it is answered, refused ones included.
    requests_.push_back(type);

    if (type == "SetProfileParameter") {
        // Only FilenameFormatting is kept; any other profile parameter is accepted and forgotten.
        if (request_data.value("parameterName", "") == "FilenameFormatting")
            file_name_format_ = request_data.value("parameterValue", "");
        return {answer_text(id, type, ok_status)};
    }
    if (type == "SetRecordDirectory") {
        record_directory_ = request_data.value("recordDirectory", "");
        return {answer_text(id, type, ok_status)};
    }
    if (type == "StartRecord") {
        // The messages go out as STARTING, then the answer, then STARTED with the path
        // <directory>/<format>.mkv, for example "/tmp/rec" and "take" give "/tmp/rec/take.mkv";
        // with confirm_start false the client never gets STARTED.
        std::vector<std::string> out = {record_state_text("OBS_WEBSOCKET_OUTPUT_STARTING"),
                                        answer_text(id, type, ok_status)};
        if (script_.confirm_start)
            out.push_back(record_state_text("OBS_WEBSOCKET_OUTPUT_STARTED",
                                            record_directory_ + "/" + file_name_format_ + ".mkv"));
        return out;
    }
    if (type == "GetRecordStatus") {
        // With no scripted statuses, every request hears that no recording is active.
        if (script_.statuses.empty())
            return {answer_text(id, type, ok_status, json{{"outputActive", false}})};
        // The index is clamped so the last status repeats: with three statuses, requests 0, 1 and
        // 2 use entries 0, 1 and 2, and request 5 still uses entry 2, while status_index_ keeps
        // counting.
        const StatusAnswer& status = script_.statuses[std::min(status_index_, script_.statuses.size() - 1)];
        ++status_index_;
        // A silent status also drops its events_after, since they are only sent with the answer.
        if (!status.answer)
            return {};
        std::vector<std::string> out = {answer_text(id, type, ok_status,
                                                    json{{"outputActive", status.active},
                                                         {"outputPaused", false},
                                                         {"outputDuration", status.duration_ms},
                                                         {"outputBytes", status.bytes}})};
        out.insert(out.end(), status.events_after.begin(), status.events_after.end());
        return out;
    }
    if (type == "StopRecord") {
        // A refusal carries the scripted code and writes no video, so video() keeps its earlier
        // value.
        if (script_.stop_refusal)
            return {answer_text(id, type, obs_script::refused_status(*script_.stop_refusal))};
        // A resumed recording was named and placed by an earlier connection:
        // its video goes into the copy's folder, never the current one.
        fs::path folder = record_directory_.empty() ? obs_root_ : fs::path(record_directory_);
        video_ = folder / ((file_name_format_.empty() ? std::string("reprise") : file_name_format_) + ".mkv");
        // The file is really written with a few bytes, so the path reported below exists on disk.
        write_file_text(video_, "matroska");
        std::optional<json> answer_data;
        // With stop_path_in_answer false the answer has no responseData, and only the STOPPED
        // event carries the path.
        if (script_.stop_path_in_answer)
            answer_data = json{{"outputPath", video_.string()}};
        // The answer comes first, then STOPPING, then STOPPED with the same path that video()
        // returns.
        return {answer_text(id, type, ok_status, answer_data),
                record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPING"),
                record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPED", video_.string())};
    }
    // Any other request type is refused with code 204.
    return {answer_text(id, type, obs_script::refused_status(204, "Your request type is not valid."))};
}

fs::path make_fake_obs_copy(const fs::path& root)
{
    // The layout is <root>/bin/64bit/<executable>; fake_obs_root climbs back up these three
    // levels.
    fs::path exe = root / "bin" / "64bit" / std::string(obs_executable_file_name());
    fs::create_directories(exe.parent_path());
    // Overwriting lets the same root be prepared twice, and owner_all gives the copy execute
    // rights so it can be started as OBS.
    fs::copy_file(MORVELA_TEST_HELPER, exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    write_file_text(root / "portable_mode.txt", "");
    fs::path logs = root / "config" / "obs-studio" / "logs";
    fs::create_directories(logs);
    write_file_text(logs / "2025-03-14 09-00-00.txt", "10:00:00.000: ==== Startup complete ===============\n");
    return exe;
}

fs::path fake_obs_root(const fs::path& obs_exe)
{
    // exe, then 64bit, then bin, then the root: the reverse of make_fake_obs_copy's layout.
    return obs_exe.parent_path().parent_path().parent_path();
}

std::string volume_meters_text(const std::vector<std::pair<std::string, double>>& peaks)
{
    // Each input gets two channels, each [peak/2, peak, peak]; a peak of 0.8 gives [0.4, 0.8, 0.8]
    // twice.
    json inputs = json::array();
    for (const auto& [name, peak] : peaks)
        inputs.push_back({{"inputName", name}, {"inputLevelsMul", {{peak / 2, peak, peak}, {peak / 2, peak, peak}}}});
    return obs_script::event_text("InputVolumeMeters", json{{"inputs", inputs}});
}

RecorderOptions fast_options(uint16_t port)
{
    using namespace std::chrono_literals;
    RecorderOptions options;
    options.obs_port = port;
    RecorderLimits& limits = options.limits;
    // The worker's waits are longer than a lone client's: OBS's stand-in
    // answers beside a running recording.
    limits.obs = fast_limits();
    // These overrides come after fast_limits(), so only these client waits differ from a lone
    // client's.
    limits.obs.read_until = 2000ms;
    limits.obs.answer = 700ms;
    limits.obs.retry = 2000ms;
    // Connecting at start may take five times as long as connecting again at resume.
    limits.connect_at_start = 5000ms;
    limits.connect_at_resume = 1000ms;
    limits.connect_retry_pause = 100ms;
    limits.wait_started = 1000ms;
    limits.wait_stopped = 2000ms;
    limits.close_after_failed_start = 3000ms;
    limits.close_after_recording = 3000ms;
    limits.pump = 20ms;
    limits.pump_error_pause = 20ms;
    limits.status_tick = 100ms;
    return options;
}
