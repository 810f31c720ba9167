// What OBS reports through its Event messages (op 5), as the program uses it.
// Only two events matter: the recording's state changes, awaited by the
// recording waits, and the audio level meters, read by the recording loop.
// Everything else becomes ObsEvent::Other and is ignored by every consumer.
//
// parse_obs_event is pure and never fails: malformed data gives Other, empty
// names, absent paths, the state Other or the level -120 dB.
#pragma once

#include "sync/variant_record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One audio input of an InputVolumeMeters event.
struct InputMeter {
    std::string input_name;  // "inputName"; empty when missing
    float level_db = -120.0f; // 20·log10 of the highest channel peak, floored at -120 dB
    bool operator==(const InputMeter&) const = default;
};

// obs-websocket's output states; texts compared exactly.
enum class OutputState : uint8_t { Starting, Started, Stopping, Stopped, Paused, Resumed, Other };

struct ObsEvent {
    struct InputVolumeMeters {
        std::vector<InputMeter> inputs; // in the order of the event's array
        bool operator==(const InputVolumeMeters&) const = default;
    };
    struct RecordStateChanged {
        OutputState state = OutputState::Other;
        std::optional<std::string> output_path; // absent when missing or empty
        bool operator==(const RecordStateChanged&) const = default;
    };
    struct Other {
        bool operator==(const Other&) const = default;
    };

    std::variant<InputVolumeMeters, RecordStateChanged, Other> value;

    bool operator==(const ObsEvent&) const = default;
};

// "OBS_WEBSOCKET_OUTPUT_STARTED" and its siblings; any other text gives Other.
OutputState output_state_from_text(std::string_view text);

// Turns the "d" of an Event message (JSON null when the message had none)
// into an event.
ObsEvent parse_obs_event(const nlohmann::json& data);
