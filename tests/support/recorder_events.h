// Reading the recording worker's events in tests.
//
//     auto events = recorder_events_until_end(handle.events, std::chrono::seconds(20));
//     EXPECT_EQ(event_outline(events), (std::vector<std::string>{"Progress Préparation des réglages…", ...}));
#pragma once

#include "recorder/recorder.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// "Progress <text>", "Warning <text>", "Status", "Levels", "MarkerAdded <count> <kind>",
// "Stopping", "Finished", "Failed <text>".
std::string describe_recorder_event(const RecorderEvent& event);

// The events' descriptions without Levels, and with each run of Status
// reported once: the order the window sees, without the cadence.
std::vector<std::string> event_outline(const std::vector<RecorderEvent>& events);

// Every event until Finished or Failed (included), or until `limit` passes.
std::vector<RecorderEvent> recorder_events_until_end(Receiver<RecorderEvent>& events,
                                                     std::chrono::milliseconds limit);

// Events until the first that holds `Variant` (included), or until `limit`
// passes; the events read go to `seen`.
template <typename Variant>
std::optional<Variant> wait_for_recorder_event(Receiver<RecorderEvent>& events, std::chrono::milliseconds limit,
                                               std::vector<RecorderEvent>& seen)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        RecorderEvent event;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (events.receive_for(event, left) != ReceiveStatus::Value)
            continue;
        seen.push_back(event);
        if (const Variant* found = get_if<Variant>(event))
            return *found;
    }
    return std::nullopt;
}
