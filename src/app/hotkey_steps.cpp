// The global hotkeys, listening only while a recording runs. Each hotkey
// gets one try per recording: a combination that cannot be used leaves one
// notice, and the recording bar's buttons do the same work.
#include "app/app_steps.h"

#include "app/app.h"

#include <chrono>
#include <optional>
#include <string>

namespace {

void listen_once(App& app, HotkeySlot& slot, const std::string& setting, const char* button)
{
    if (slot.listener || slot.tried)
        return;
    std::expected<HotkeyListener, HotkeyError> listener = [&]() -> std::expected<HotkeyListener, HotkeyError> {
        std::expected<Hotkey, HotkeyError> hotkey = parse_hotkey(setting);
        if (!hotkey)
            return std::unexpected(hotkey.error());
        // The one wait of a frame: bounded, once per recording and hotkey.
        return app.services.start_hotkey_listener(*hotkey, app.repaint, app.dropped_jobs);
    }();
    if (listener) {
        slot.listener.emplace(std::move(*listener));
        return;
    }
    slot.tried = true;
    app.notices.push_back(hotkey_error_to_string(listener.error()) + " Le bouton « " + button +
                          " » reste disponible.");
}

} // namespace

void stop_hotkey_listeners(App& app, std::optional<std::chrono::milliseconds> wait)
{
    for (HotkeySlot& slot : app.hotkeys) {
        if (!slot.listener)
            continue;
        // A thread still busy is kept for the program's exit to wait for.
        keep_dropped(app.dropped_jobs, CancelFlag{}, slot.listener->stop(wait));
        slot.listener.reset();
    }
}

void update_hotkeys(App& app)
{
    if (!is<RecState::Running>(app.rec_state)) {
        stop_hotkey_listeners(app, std::nullopt);
        for (HotkeySlot& slot : app.hotkeys)
            slot.tried = false;
        return;
    }
    listen_once(app, app.hotkeys[MARKER_HOTKEY], app.config.marker_hotkey, "Marquer un moment important");
    listen_once(app, app.hotkeys[GUEST_HOTKEY], app.config.guest_hotkey, "Nouvel intervenant");

    if (app.hotkeys[MARKER_HOTKEY].listener)
        while (app.hotkeys[MARKER_HOTKEY].listener->presses.try_receive())
            app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerMoment{}});
    if (app.hotkeys[GUEST_HOTKEY].listener)
        while (app.hotkeys[GUEST_HOTKEY].listener->presses.try_receive())
            app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerGuest{}});
}
