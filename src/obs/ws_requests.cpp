#include "obs/ws_requests.h"

#include "obs/profile.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A JSON integer of 0 or more; anything else (negative, fraction, exponent,
// another type) gives 0.
uint64_t unsigned_member(const json& object, const char* key)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_number_unsigned())
        return 0;
    return member->get<uint64_t>();
}

// The next event, waiting at most 1 s so that the deadline is checked often.
std::expected<std::optional<ObsEvent>, ObsError> next_event_before(ObsClient& client, Clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    auto wait = std::clamp(left, std::chrono::milliseconds::zero(), std::chrono::milliseconds(1000));
    return obs_ws_next_event(client, wait);
}

const ObsEvent::RecordStateChanged* record_state_of(const std::optional<ObsEvent>& event)
{
    if (!event)
        return nullptr;
    return std::get_if<ObsEvent::RecordStateChanged>(&event->value);
}

} // namespace

RecordStatus record_status_from_response(const nlohmann::json& response_data)
{
    RecordStatus status;
    if (!response_data.is_object())
        return status;
    if (auto active = response_data.find("outputActive"); active != response_data.end() && active->is_boolean())
        status.output_active = active->get<bool>();
    status.output_duration_ms = unsigned_member(response_data, "outputDuration");
    status.output_bytes = unsigned_member(response_data, "outputBytes");
    return status;
}

std::expected<void, ObsError> obs_ws_set_profile_parameter(ObsClient& client, const std::string& category,
                                                           const std::string& name, const std::string& value)
{
    json data = json::object();
    data["parameterCategory"] = category;
    data["parameterName"] = name;
    data["parameterValue"] = value;
    auto answer = obs_ws_request(client, "SetProfileParameter", std::move(data));
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

std::expected<void, ObsError> obs_ws_set_record_directory(ObsClient& client, const std::filesystem::path& folder)
{
    // The same text as the profiles' RecFilePath, which the fallback below
    // sets: a backslash that is part of a name must not become a separator.
    std::string text = obs_folder_text(folder);
    json data = json::object();
    data["recordDirectory"] = text;
    auto answer = obs_ws_request(client, "SetRecordDirectory", std::move(data));
    if (answer)
        return {};
    const auto* refused = std::get_if<ObsError::Refused>(&answer.error().value);
    if (refused == nullptr || refused->code != 204)
        return std::unexpected(answer.error());
    return obs_ws_set_profile_parameter(client, "AdvOut", "RecFilePath", text);
}

std::expected<RecordStatus, ObsError> obs_ws_record_status(ObsClient& client)
{
    auto answer = obs_ws_request(client, "GetRecordStatus");
    if (!answer)
        return std::unexpected(answer.error());
    return record_status_from_response(*answer);
}

std::expected<std::optional<std::string>, ObsError> obs_ws_stop_record(ObsClient& client)
{
    auto answer = obs_ws_request(client, "StopRecord");
    if (!answer)
        return std::unexpected(answer.error());
    if (!answer->is_object())
        return std::nullopt;
    auto path = answer->find("outputPath");
    if (path == answer->end() || !path->is_string() || path->get_ref<const std::string&>().empty())
        return std::nullopt;
    return path->get<std::string>();
}

std::expected<void, ObsError> obs_ws_wait_started(ObsClient& client, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    for (;;) {
        auto event = next_event_before(client, deadline);
        if (!event)
            return std::unexpected(event.error());
        if (const auto* changed = record_state_of(*event)) {
            if (changed->state == OutputState::Started)
                return {};
            if (changed->state == OutputState::Stopped)
                return std::unexpected(
                    ObsError{ObsError::Protocol{"OBS n'a pas pu démarrer l'enregistrement"}});
        }
        if (Clock::now() >= deadline)
            return std::unexpected(ObsError{ObsError::Timeout{}});
    }
}

std::expected<std::string, ObsError> obs_ws_wait_stopped(ObsClient& client, std::chrono::milliseconds limit)
{
    auto deadline = Clock::now() + limit;
    for (;;) {
        auto event = next_event_before(client, deadline);
        if (!event)
            return std::unexpected(event.error());
        if (const auto* changed = record_state_of(*event); changed && changed->state == OutputState::Stopped) {
            if (changed->output_path)
                return *changed->output_path;
            return std::unexpected(
                ObsError{ObsError::Protocol{"chemin du fichier absent de l'événement d'arrêt"}});
        }
        if (Clock::now() >= deadline)
            return std::unexpected(ObsError{ObsError::Timeout{}});
    }
}
