// The system's audio endpoints, as its sound service lists them.
#pragma once

#include "audio_devices/audio_devices.h"

#include <chrono>
#include <expected>
#include <string>
#include <vector>

// The active endpoints of one direction in the sound service's own order,
// the default one marked, unsorted. Endpoints whose name cannot be read are
// left out. Fails with a French sentence when the service cannot be reached
// or does not answer the whole listing within `limit`; it never waits
// longer. Opens and closes its own connection: any thread may call it.
[[nodiscard]] std::expected<std::vector<AudioDevice>, std::string> read_audio_devices(
    AudioDirection direction, std::chrono::milliseconds limit);
