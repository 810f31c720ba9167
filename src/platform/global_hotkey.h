// System-wide key combinations: a registration belongs to the thread that
// made it, which then waits on it for presses until told to stop.
//
//   auto stop = HotkeyStopSignal::create();              // on the starting thread
//   std::thread listener([stop = *stop] {
//       auto hotkey = GlobalHotkey::register_hotkey(modifiers, vk);
//       if (!hotkey) ... hotkey.error().failure == GlobalHotkeyFailure::AlreadyInUse
//       hotkey->listen(stop, [] { ... once per press ... });  // returns after stop.request()
//   });                                                   // the registration ends with `hotkey`
//   stop->request();
//
// The combination is given as Windows describes it, since that is how the
// rest of the program stores it: modifier bits (1 Alt, 2 Ctrl, 4 Shift) and a
// virtual-key code (65..90 letters, 48..57 digits, 112..135 F1..F24). Holding
// the keys down gives one press. The combination also works with Caps Lock or
// Num Lock on.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

enum class GlobalHotkeyFailure {
    AlreadyInUse, // another program holds the combination
    Other,        // see the text
};

struct GlobalHotkeyError {
    GlobalHotkeyFailure failure = GlobalHotkeyFailure::Other;
    std::string text; // the system's reason, in French where the program writes it
};

// Tells a listening thread to stop. Copies share one signal; any thread may
// request, and a request stays raised.
class HotkeyStopSignal {
public:
    // Error: "Impossible de créer le signal d'arrêt du raccourci : <system error>".
    [[nodiscard]] static std::expected<HotkeyStopSignal, std::string> create();

    void request() const;

    struct State;

private:
    explicit HotkeyStopSignal(std::shared_ptr<State> state) : state_(std::move(state)) {}
    friend class GlobalHotkey;
    std::shared_ptr<State> state_;
};

// One registered combination, owned by the thread that registered it and
// used on that thread only. Destroying it ends the registration.
class GlobalHotkey {
public:
    [[nodiscard]] static std::expected<GlobalHotkey, GlobalHotkeyError> register_hotkey(uint32_t modifiers,
                                                                                        uint32_t vk);

    GlobalHotkey(GlobalHotkey&&) noexcept;
    GlobalHotkey& operator=(GlobalHotkey&&) noexcept;
    ~GlobalHotkey();

    // Calls `on_press` once per press until `stop` is requested or the
    // connection to the display is lost.
    void listen(const HotkeyStopSignal& stop, const std::function<void()>& on_press);

    struct State;

private:
    explicit GlobalHotkey(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
