// Which alternative a record holds. A worker's events and requests, an
// error and some window states are plain records whose one member `value`
// is a std::variant of nested records; these two read it without spelling
// the member:
//
//     if (is<RecorderEvent::Finished>(event)) ...
//     if (const auto* running = get_if<RecState::Running>(app.rec_state)) ...
//
// The records stay aggregates, built with braces: RecorderEvent{RecorderEvent::Failed{text}}.
#pragma once

#include <variant>

template <typename Alternative, typename Record>
bool is(const Record& record)
{
    return std::holds_alternative<Alternative>(record.value);
}

// The held alternative, or null when the record holds another.
template <typename Alternative, typename Record>
const Alternative* get_if(const Record& record)
{
    return std::get_if<Alternative>(&record.value);
}
