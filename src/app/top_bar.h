// The top row of the window: the logo, the name, the page tabs (or the
// notice of a recording) and the update button against the right edge.
// Interface thread, inside the top panel's window.
#pragma once

#include "app/app_records.h"
#include "app/app_requests.h"
#include "app/desktop_services.h"
#include "app/textures.h"
#include "app/updater/update_ui.h"

#include <optional>

struct Ui;

// What the top bar reads and writes.
struct TopBarInputs {
    Page& page;         // a tab's click sets it
    bool recording;     // a recording holds OBS: a notice replaces the tabs
    bool obs_known;     // without OBS the preparation screen has no pages to go to
    const std::optional<Texture>& logo;
    const UpdateUi& update;
    AppClock::time_point now; // the update button's pulse
};

void top_bar(Ui& ui, const TopBarInputs& inputs, AppRequests& requests);
