// The program's own OBS scene collection, "Vardelis": one scene, "Scène",
// with a capture of the chosen screen and the meeting's sound (when the
// meeting window is known, or in every recording where the system captures
// the whole output for it, see ObsCaptureSources); plus OBS's two global
// audio sources, the computer's sound and the microphone. Each sound goes
// to its own track (1 computer, 2 microphone, 3 meeting) so that the
// analysis can tell the user's voice from the meeting. The names "Audio du
// bureau", "Micro" and "Son de l'application" are also the inputs whose
// levels the recording reads.
//
//     SceneInputs inputs{.monitor_id = monitor.id, .base_width = monitor.width, .base_height = monitor.height};
//     std::string text = scene_collection_json(inputs); // written as basic/scenes/Vardelis.json
//
// Pure functions. Texts that are not valid UTF-8 are written with U+FFFD in
// place of the faulty bytes.
#pragma once

#include "platform/obs_capture.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SceneInputs {
    std::optional<std::string> monitor_id{};    // Monitor id of the screen; none: OBS's default screen
    std::optional<std::string> window_spec{};   // app_audio_window_spec of the meeting window, when found
    std::optional<std::string> mic_device{};    // audio device id; none: the system's default
    std::optional<std::string> output_device{}; // audio device id; none: the system's default
    uint32_t base_width = 1920;               // OBS's canvas, in pixels
    uint32_t base_height = 1080;
};

// The collection: sorted keys, two-space indentation, no final line break.
std::string scene_collection_json(const SceneInputs& inputs,
                                  const ObsCaptureSources& sources = native_capture_sources());

// One item of the scene: the source `name` (uuid `source_uuid`) placed at the
// top left, unscaled, on a canvas of the base size.
nlohmann::json scene_item_json(std::string_view name, std::string_view source_uuid, uint32_t item_id,
                               uint32_t base_width, uint32_t base_height);

// One audio source; `device_id` none stands for "default".
nlohmann::json audio_source_json(std::string_view uuid, std::string_view name, std::string_view kind,
                                 uint32_t mixers, const std::optional<std::string>& device_id);

// The window identifier of OBS's application-sound capture: title, ":",
// class, ":", executable, with "#" written "#23" and then ":" written "#3A"
// in the title and the class.
std::string app_audio_window_spec(std::string_view title, std::string_view class_name, std::string_view exe);
