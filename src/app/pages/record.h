// The record page's own pieces beside record_page (pages.h): the bottom bar
// while a recording runs, and the page's small rules.
#pragma once

#include "app/app_records.h"
#include "app/app_requests.h"
#include "app/desktop_services.h"
#include "session/kinds.h"
#include "settings/config.h"

#include <optional>
#include <string>

struct Ui;

// What the bottom bar reads and writes.
struct RecordingBarInputs {
    Questions& questions; // "Arrêter" asks the stop question
    const std::optional<Flash>& flash;
    AppClock::time_point now;
    bool hotkeys_listening; // a hotkey listener runs: the bar names the hotkeys
    const Config& config;
};
// The bottom row while a recording runs: its buttons, the last flash and the
// hotkeys. Interface thread, inside a frame.
void recording_bar(Ui& ui, const RecordingBarInputs& inputs, AppRequests& requests);


// Whether a flash set at `set_at` still shows at `now`: fewer than 6 whole
// seconds since, or a clock that went backwards. Pure; any thread.
bool flash_visible(AppClock::time_point set_at, AppClock::time_point now);
