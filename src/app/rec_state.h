// Where the recording stands, as the window sees it.
#pragma once

#include "recorder/recording_status.h"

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

    template <typename Variant>
    bool is() const
    {
        return std::holds_alternative<Variant>(value);
    }
    template <typename Variant>
    const Variant* get() const
    {
        return std::get_if<Variant>(&value);
    }
    // Starting, Running or Stopping: a recording holds OBS.
    bool active() const { return is<Starting>() || is<Running>() || is<Stopping>(); }
};
