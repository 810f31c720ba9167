// The global hotkeys, listening only while a recording runs. Each hotkey
// gets one try per recording: a combination that cannot be used leaves one
// notice, and the recording bar's buttons do the same work.
#include "app/app_steps.h"

#include <string>

namespace {

struct HotkeySlot {
    const std::string& text;                  // the setting
    std::optional<HotkeyListener>& listener;
    bool& tried;
    const char* button;                       // the button that stays available
};

void listen_once(App& app, HotkeySlot slot)
{
    if (slot.listener || slot.tried)
        return;
    std::expected<HotkeyListener, HotkeyError> listener = [&]() -> std::expected<HotkeyListener, HotkeyError> {
        std::expected<Hotkey, HotkeyError> hotkey = parse_hotkey(slot.text);
        if (!hotkey)
            return std::unexpected(hotkey.error());
        // The one wait of a frame: bounded, once per recording and hotkey.
        return app.services.start_hotkey_listener(*hotkey, app.repaint);
    }();
    if (listener) {
        slot.listener.emplace(std::move(*listener));
        return;
    }
    slot.tried = true;
    app.notices.push_back(hotkey_error_to_string(listener.error()) + " Le bouton « " + slot.button +
                          " » reste disponible.");
}

} // namespace

void update_hotkeys(App& app)
{
    if (!app.rec_state.is<RecState::Running>()) {
        app.marker_listener.reset();
        app.guest_listener.reset();
        app.marker_hotkey_tried = false;
        app.guest_hotkey_tried = false;
        return;
    }
    listen_once(app, {app.config.marker_hotkey, app.marker_listener, app.marker_hotkey_tried,
                      "Marquer un moment important"});
    listen_once(app, {app.config.guest_hotkey, app.guest_listener, app.guest_hotkey_tried, "Nouvel intervenant"});

    if (app.marker_listener)
        while (app.marker_listener->presses.try_receive())
            app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerMoment{}});
    if (app.guest_listener)
        while (app.guest_listener->presses.try_receive())
            app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerGuest{}});
}
