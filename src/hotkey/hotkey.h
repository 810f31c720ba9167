// The two marker hotkeys: their text form, its parser, and the listener that
// turns presses of a system-wide combination into messages.
//
//   auto hotkey = parse_hotkey(config.marker_hotkey);          // "Ctrl+Alt+Shift+F9"
//   if (!hotkey) show(hotkey_error_to_string(hotkey.error()));
//   auto listener = start_hotkey_listener(*hotkey, repaint);   // while a recording runs
//   if (!listener) show(hotkey_error_to_string(listener.error()));
//   while (listener->presses.try_receive()) send(RecorderCommand::MarkerMoment);
//   listener.reset();                                           // the recording ended
//
// Combinations are stored the way Windows describes them (modifier bits and a
// virtual-key code) on every system, so settings files travel unchanged.
#pragma once

#include "platform/global_hotkey.h"
#include "sync/channel.h"
#include "sync/event_sink.h"
#include "sync/job_handle.h"
#include "sync/worker_thread.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Modifier bits of Hotkey::modifiers.
inline constexpr uint32_t hotkey_mod_alt = 1;
inline constexpr uint32_t hotkey_mod_control = 2;
inline constexpr uint32_t hotkey_mod_shift = 4;

struct Hotkey {
    uint32_t modifiers = 0; // hotkey_mod_* bits
    uint32_t vk = 0;        // virtual-key code: 'A'..'Z', '0'..'9', 112..135 for F1..F24

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

enum class HotkeyErrorKind {
    Invalid,           // detail: why the text is no hotkey
    AlreadyRegistered, // another program holds the combination
    Register,          // detail: the system's reason
};

struct HotkeyError {
    HotkeyErrorKind kind = HotkeyErrorKind::Invalid;
    std::string detail;

    friend bool operator==(const HotkeyError&, const HotkeyError&) = default;
};

// The text shown for the error, wherever it is shown.
std::string hotkey_error_to_string(const HotkeyError& error);

// Reads "Ctrl+Alt+Shift+F9" and the like: pieces between '+', blanks around
// them and case ignored, empty pieces skipped. Modifiers are ctrl, ctl,
// control, alt, shift and maj; the one key is a letter, a digit or f1..f24,
// with at least one modifier. Invalid errors carry one of four reasons; the
// first faulty piece decides which.
[[nodiscard]] std::expected<Hotkey, HotkeyError> parse_hotkey(std::string_view text);

// Whether two texts are the same combination; false when either is invalid.
bool same_hotkey(std::string_view first, std::string_view second);

// One press of the combination (holding it down is one press).
struct HotkeyPress {};

// What a starting listener answers once it has registered, or failed to.
using HotkeyReply = std::expected<void, HotkeyError>;

// Everything the listener thread owns.
struct HotkeyListenerData {
    Hotkey hotkey;
    Sender<HotkeyReply> reply;
    EventSink<HotkeyPress> presses; // each press is followed by a repaint request
    HotkeyStopSignal stop;
};

// The listener thread's body: registers the combination, replies, then
// sends a press and requests a repaint for each press until `stop` is
// requested; the registration ends with the thread. A failed registration
// is replied and ends the thread at once. The marker and guest listeners
// both run this body.
void run_hotkey_listener(HotkeyListenerData data);

// How long the starter waits for the listener's reply. Registering takes one
// round trip to the display server; a server that does not answer in this
// time leaves the hotkey without a listener rather than freezing the window.
inline constexpr std::chrono::milliseconds hotkey_reply_timeout{2000};
// How long dropping a listener waits for its thread. Ending the registration
// takes one round trip as well; a server that does not answer in this time
// leaves the thread to end alone rather than freezing the window.
inline constexpr std::chrono::milliseconds hotkey_stop_timeout{2000};

// A running listener. stop() stops the thread and waits for it (at most
// `stop_bound`), so the combination is normally free again when it returns
// (a new recording may register it at once); it gives the thread back, ended
// or not, for a caller that must not leave it running (the program's exit
// waits for it). Destroying a listener stops it the same way and leaves a
// thread still busy past the bound to end alone, owning all it uses.
// Presses not yet received are dropped.
class HotkeyListener {
public:
    HotkeyListener(Receiver<HotkeyPress> presses, HotkeyStopSignal stop, WorkerThread thread,
                   std::chrono::milliseconds stop_bound = hotkey_stop_timeout);
    HotkeyListener(HotkeyListener&& other) noexcept;
    HotkeyListener& operator=(HotkeyListener&& other) noexcept;
    ~HotkeyListener();

    Receiver<HotkeyPress> presses;

    // Requests the stop and waits for the thread at most `wait` (the
    // listener's bound when none); the listener listens no more afterwards.
    [[nodiscard]] WorkerThread stop(std::optional<std::chrono::milliseconds> wait = std::nullopt);

private:

    std::optional<HotkeyStopSignal> stop_;
    WorkerThread thread_;
    std::chrono::milliseconds stop_bound_;
};

// The Register detail of a listener that gave no reply (it ended first, or
// did not answer within hotkey_reply_timeout).
inline constexpr std::string_view hotkey_listener_stopped_text = "thread du raccourci arrêté";

// Starts a listener thread for the combination and waits for its reply
// (on the calling thread, at most hotkey_reply_timeout). A thread that gave
// no reply in time is told to stop and kept in `left`, for the program's
// exit to wait for.
// Errors: AlreadyRegistered, or Register with the system's reason or
// hotkey_listener_stopped_text.
[[nodiscard]] std::expected<HotkeyListener, HotkeyError> start_hotkey_listener(const Hotkey& hotkey,
                                                                              const RepaintHandle& repaint,
                                                                              DroppedJobs& left);
