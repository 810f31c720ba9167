// The update window and the top bar's update button, drawn from the update
// record; what the user asks comes back as a request or an answer that the
// update steps (updater.h) carry out.
//
//   update_banner(ui, app.update_ui, now, requests);  // in the top bar, while an update is known
//   UpdateWindowAnswer answer = draw_update_window(ui, update.state, blocking_reason);
//
// Interface thread, inside a frame.
#pragma once

#include "app/app_requests.h"
#include "app/desktop_services.h"
#include "app/updater/update_ui.h"
#include "update/manifest.h"

#include <optional>
#include <string_view>

struct Ui;

// The top bar's update button (44 × 44), drawn while an update is known; a
// click asks for the update window.
void update_banner(Ui& ui, const UpdateUi& update, AppClock::time_point now, AppRequests& requests);

// What the user asked of the update window in this frame.
struct UpdateWindowAnswer {
    std::optional<Manifest> accepted; // the download of this manifest's installer is to start
    bool close = false;               // "Plus tard", the window's close box, or nothing left to show
};

// The window, centred in the viewport, for the state; `blocking_reason`
// says why the installer cannot start now.
UpdateWindowAnswer draw_update_window(Ui& ui, const UpdateState& state,
                                      std::optional<std::string_view> blocking_reason);
