/*
 * Turns the "d" of obs-websocket Event messages into ObsEvent values, keeping only level meters
 * and recording state changes. parse_obs_event checks the event type and the "eventData" object,
 * then hands the data to one of two builders. Each builder starts from default values and fills
 * only the members whose JSON has the expected type, so malformed data yields defaults rather than
 * an error.
 */
#include "obs/ws_events.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The six exact state texts and their enum values; any other text falls to OutputState::Other.
constexpr std::array<std::pair<std::string_view, OutputState>, 6> output_state_texts = {{
    {"OBS_WEBSOCKET_OUTPUT_STARTING", OutputState::Starting},
    {"OBS_WEBSOCKET_OUTPUT_STARTED", OutputState::Started},
    {"OBS_WEBSOCKET_OUTPUT_STOPPING", OutputState::Stopping},
    {"OBS_WEBSOCKET_OUTPUT_STOPPED", OutputState::Stopped},
    {"OBS_WEBSOCKET_OUTPUT_PAUSED", OutputState::Paused},
    {"OBS_WEBSOCKET_OUTPUT_RESUMED", OutputState::Resumed},
}};

// The peak is the second number of each channel (obs-websocket sends
// magnitude, peak, input peak); the loudest channel wins.
float level_db_of(const nlohmann::json& entry)
{
    // Each channel is [magnitude, peak, input peak]; channels that are short or hold a non-number
    // in the peak position are skipped.
    auto levels = entry.find("inputLevelsMul");
    if (levels == entry.end() || !levels->is_array())
        return -120.0f;
    double peak = 0.0;
    for (const auto& channel : *levels) {
        if (!channel.is_array() || channel.size() < 2 || !channel[1].is_number())
            continue;
        double value = channel[1].get<double>();
        if (value > peak) // NaN never compares greater, so it never becomes the peak
            peak = value;
    }
    // The floor of 0.000001 gives 20·log10 = -120 dB for silence or no usable channel; a peak of
    // 0.5 gives about -6.02 dB and 1.0 gives 0 dB.
    return static_cast<float>(20.0 * std::log10(std::max(peak, 0.000001)));
}

ObsEvent volume_meters_from(const nlohmann::json* event_data)
{
    ObsEvent::InputVolumeMeters meters;
    if (event_data == nullptr)
        return ObsEvent{meters};
    auto inputs = event_data->find("inputs");
    if (inputs == event_data->end() || !inputs->is_array())
        return ObsEvent{meters};
    for (const auto& entry : *inputs) {
        // Entries that are not objects still add a default meter (empty name, -120 dB), so meters
        // stay at the same positions as the event's array.
        InputMeter meter;
        if (entry.is_object()) {
            auto name = entry.find("inputName");
            if (name != entry.end() && name->is_string())
                meter.input_name = name->get<std::string>();
            meter.level_db = level_db_of(entry);
        }
        meters.inputs.push_back(std::move(meter));
    }
    return ObsEvent{std::move(meters)};
}

ObsEvent record_state_from(const nlohmann::json* event_data)
{
    ObsEvent::RecordStateChanged changed;
    if (event_data == nullptr)
        return ObsEvent{changed};
    auto state = event_data->find("outputState");
    if (state != event_data->end() && state->is_string())
        changed.state = output_state_from_text(state->get_ref<const std::string&>());
    auto path = event_data->find("outputPath");
    // An empty path is kept absent, just as a missing one is.
    if (path != event_data->end() && path->is_string() && !path->get_ref<const std::string&>().empty())
        changed.output_path = path->get<std::string>();
    return ObsEvent{std::move(changed)};
}

} // namespace

OutputState output_state_from_text(std::string_view text)
{
    for (const auto& [word, state] : output_state_texts)
        if (word == text)
            return state;
    return OutputState::Other;
}

ObsEvent parse_obs_event(const nlohmann::json& data)
{
    if (!data.is_object())
        return ObsEvent{ObsEvent::Other{}};
    auto type = data.find("eventType");
    if (type == data.end() || !type->is_string())
        return ObsEvent{ObsEvent::Other{}};
    const nlohmann::json* event_data = nullptr;
    // When "eventData" is absent or not an object, the builders get a null pointer and return
    // their default values.
    if (auto found = data.find("eventData"); found != data.end() && found->is_object())
        event_data = &*found;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "InputVolumeMeters")
        return volume_meters_from(event_data);
    if (name == "RecordStateChanged")
        return record_state_from(event_data);
    return ObsEvent{ObsEvent::Other{}};
}
