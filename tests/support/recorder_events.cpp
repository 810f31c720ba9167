/*
 * Turns recorder events into short texts so tests can compare event sequences as string lists. It
 * gives one text per event, an outline that drops Levels and repeated Status, and a collector that
 * reads a receiver until the worker ends or a deadline passes.
 */
#include "support/recorder_events.h"

#include "session/session.h"

namespace {

// One overload per event alternative; std::visit does not compile if an alternative has none.
struct Describe {
    std::string operator()(const RecorderEvent::Progress& e) const { return "Progress " + e.text; }
    std::string operator()(const RecorderEvent::Warning& e) const { return "Warning " + e.text; }
    std::string operator()(const RecorderEvent::Status&) const { return "Status"; }
    std::string operator()(const RecorderEvent::Levels&) const { return "Levels"; }
    std::string operator()(const RecorderEvent::MarkerAdded& e) const
    {
        return "MarkerAdded " + std::to_string(e.count) + " " + std::string(marker_kind_word(e.kind));
    }
    std::string operator()(const RecorderEvent::Stopping&) const { return "Stopping"; }
    std::string operator()(const RecorderEvent::Finished&) const { return "Finished"; }
    std::string operator()(const RecorderEvent::Failed& e) const { return "Failed " + e.text; }
};

} // namespace

std::string describe_recorder_event(const RecorderEvent& event)
{
    return std::visit(Describe{}, event.value);
}

std::vector<std::string> event_outline(const std::vector<RecorderEvent>& events)
{
    std::vector<std::string> outline;
    for (const RecorderEvent& event : events) {
        if (is<RecorderEvent::Levels>(event))
            continue;
        std::string text = describe_recorder_event(event);
        // Only consecutive Status entries collapse: Status, Status, Progress x, Status gives
        // Status, Progress x, Status. Levels were skipped above, so Status, Levels, Status also
        // becomes one Status.
        if (text == "Status" && !outline.empty() && outline.back() == "Status")
            continue;
        outline.push_back(std::move(text));
    }
    return outline;
}

std::vector<RecorderEvent> recorder_events_until_end(Receiver<RecorderEvent>& events, std::chrono::milliseconds limit)
{
    std::vector<RecorderEvent> seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        RecorderEvent event;
        // Each wait is only the time left, so the whole loop ends at the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ReceiveStatus status = events.receive_for(event, left);
        if (status == ReceiveStatus::Closed)
            break;
        // A timeout or another status that is not a value loops back to check the deadline.
        if (status != ReceiveStatus::Value)
            continue;
        seen.push_back(event);
        if (is<RecorderEvent::Finished>(event) || is<RecorderEvent::Failed>(event))
            break;
    }
    return seen;
}
