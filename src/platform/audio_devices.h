// The system's audio endpoints, as its sound service lists them.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

// Which endpoints a listing gives; the values are the stored selector.
enum class AudioDirection {
    Microphones = 0, // capture devices, the sound of the room
    Outputs = 1,     // playback devices, whose sound OBS records as the computer's sound
};

struct AudioDevice {
    // What the settings store and OBS's audio source takes as its device.
    // On Linux: a microphone's PulseAudio source name; for an output, the name
    // of its sink's monitor source (usually "<sink>.monitor"), which is what
    // OBS records the computer's sound from.
    std::string id;
    std::string name;        // the name the system shows for the device
    bool is_default = false; // the system's default device of its direction
};

// The active endpoints of one direction in the sound service's own order,
// the default one marked, unsorted. Endpoints whose name cannot be read are
// left out. Fails with a French sentence when the service cannot be reached
// or does not answer the whole listing within `limit`; it never waits
// longer. Opens and closes its own connection: any thread may call it.
[[nodiscard]] std::expected<std::vector<AudioDevice>, std::string> read_audio_devices(
    AudioDirection direction, std::chrono::milliseconds limit);
