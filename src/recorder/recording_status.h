// What OBS last reported of a running recording: its levels, health, time
// and size. The recorder sends it (recorder.h); the window shows it.
#pragma once

#include "recorder/health.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Peak levels in dB; absent when OBS reported nothing for the input.
struct InputLevels {
    std::optional<float> desktop; // "Audio du bureau", the computer's sound
    std::optional<float> mic;     // "Micro"
    std::optional<float> app;     // "Son de l'application", the meeting application's own sound

    bool any() const { return desktop || mic || app; }
    bool operator==(const InputLevels&) const = default;
};

struct RecordingStatus {
    std::vector<HealthWarning> warnings; // ascending, each once; empty when all is well
    InputLevels levels;                  // the highest levels since the previous status
    std::chrono::milliseconds elapsed{0}; // recording time as OBS counts it (behind the video when OBS lags)
    uint64_t bytes = 0;                  // output size as OBS reports it

    bool operator==(const RecordingStatus&) const = default;
};
