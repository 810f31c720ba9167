// Where the recording stands, as the window sees it.
#pragma once

#include "recorder/recording_status.h"
#include "sync/variant_record.h"

#include <filesystem>
#include <string>
#include <variant>

struct RecState {
    struct Idle {};
    struct Starting {
        std::string text; // the current step
    };
    struct Running {
        RecordingStatus status; // the last status, its levels replaced by the held levels
    };
    struct Stopping {};
    struct Finished {
        std::filesystem::path video; // the video OBS wrote
    };

    std::variant<Idle, Starting, Running, Stopping, Finished> value;

    // Starting, Running or Stopping: a recording holds OBS.
    bool active() const { return is<Starting>(*this) || is<Running>(*this) || is<Stopping>(*this); }
};
