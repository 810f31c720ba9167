// Global hotkeys on the test display, pressed with xdotool.
// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "hotkey/hotkey.h"

#include "platform/process.h"
#include "platform/x11_display_linux.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace {

const Hotkey marker_hotkey{7, 120}; // Ctrl+Alt+Shift+F9
const char marker_keys[] = "ctrl+alt+shift+F9";

void xdotool(const std::vector<std::string>& args)
{
    auto child = spawn_process("xdotool", args);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait_for(10s), 0) << "xdotool";
}

// The presses that arrive within `window` after the first one, which must
// come within `first_within`.
int count_presses(Receiver<HotkeyPress>& presses, std::chrono::milliseconds first_within,
                  std::chrono::milliseconds window = 400ms)
{
    HotkeyPress press;
    if (presses.receive_for(press, first_within) != ReceiveStatus::Value)
        return 0;
    int count = 1;
    auto deadline = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < deadline) {
        if (presses.receive_for(press, 50ms) == ReceiveStatus::Value)
            ++count;
    }
    return count;
}

bool lock_is_on(Display* display, const char* indicator)
{
    Atom atom = XInternAtom(display, indicator, False);
    Bool on = False;
    XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr);
    return on;
}

class GlobalHotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        auto display = open_x_display();
        ASSERT_TRUE(display) << display.error();
        display_ = std::move(*display);
    }

    // Grabs the combination from a connection of the test's own, as another
    // program would; true when the grab was granted.
    bool grab_elsewhere()
    {
        install_x_error_handler();
        Display* dpy = display_.get();
        KeyCode f9 = XKeysymToKeycode(dpy, XK_F9);
        XGrabKey(dpy, f9, ControlMask | Mod1Mask | ShiftMask, DefaultRootWindow(dpy), False, GrabModeAsync,
                 GrabModeAsync);
        return take_x_error(dpy).code == Success;
    }

    void ungrab_elsewhere()
    {
        Display* dpy = display_.get();
        XUngrabKey(dpy, XKeysymToKeycode(dpy, XK_F9), ControlMask | Mod1Mask | ShiftMask, DefaultRootWindow(dpy));
        take_x_error(dpy);
    }

    DisplayPtr display_;
    DroppedJobs left_threads; // listener threads that gave no reply in time
};

} // namespace

TEST_F(GlobalHotkeys, OnePressPerStrokeWhateverTheLockKeys)
{
    auto listener = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_TRUE(listener) << hotkey_error_to_string(listener.error());

    xdotool({"key", marker_keys});
    EXPECT_EQ(count_presses(listener->presses, 3s), 1);

    struct Lock {
        const char* key;
        const char* indicator;
    };
    for (Lock lock : {Lock{"Num_Lock", "Num Lock"}, Lock{"Caps_Lock", "Caps Lock"}}) {
        xdotool({"key", lock.key});
        ASSERT_TRUE(lock_is_on(display_.get(), lock.indicator)) << lock.key;
        xdotool({"key", marker_keys});
        EXPECT_EQ(count_presses(listener->presses, 3s), 1) << "with " << lock.key << " on";
        xdotool({"key", lock.key});
        EXPECT_FALSE(lock_is_on(display_.get(), lock.indicator)) << lock.key;
    }

    // Another combination is not this hotkey.
    xdotool({"key", "ctrl+alt+F9"});
    EXPECT_EQ(count_presses(listener->presses, 500ms), 0);
}

TEST_F(GlobalHotkeys, HoldingTheKeysDownIsOnePress)
{
    auto listener = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_TRUE(listener) << hotkey_error_to_string(listener.error());
    xdotool({"keydown", marker_keys});
    std::this_thread::sleep_for(1500ms); // well past the key repeat delay
    xdotool({"keyup", marker_keys});
    EXPECT_EQ(count_presses(listener->presses, 3s), 1);

    xdotool({"key", marker_keys});
    EXPECT_EQ(count_presses(listener->presses, 3s), 1);
}

TEST_F(GlobalHotkeys, ACombinationHeldElsewhereIsAlreadyRegistered)
{
    ASSERT_TRUE(grab_elsewhere());
    auto refused = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HotkeyErrorKind::AlreadyRegistered);
    EXPECT_EQ(hotkey_error_to_string(refused.error()),
              "Ce raccourci est déjà utilisé par un autre programme : choisissez-en un autre.");
    ungrab_elsewhere();

    // The refused attempt left nothing behind, and two listeners of one
    // combination are refused as well.
    auto first = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_TRUE(first) << hotkey_error_to_string(first.error());
    auto second = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, HotkeyErrorKind::AlreadyRegistered);
}

TEST_F(GlobalHotkeys, DroppingTheListenerStopsItPromptlyAndFreesTheCombination)
{
    auto listener = start_hotkey_listener(marker_hotkey, RepaintHandle{}, left_threads);
    ASSERT_TRUE(listener) << hotkey_error_to_string(listener.error());
    auto start = std::chrono::steady_clock::now();
    listener = std::unexpected(HotkeyError{});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_TRUE(grab_elsewhere());
    ungrab_elsewhere();
}

TEST_F(GlobalHotkeys, AKeyTheKeyboardLacksIsARegisterError)
{
    // F24 has no key in the default keymap of the test server; when it has
    // one the combination simply registers.
    auto listener = start_hotkey_listener(Hotkey{hotkey_mod_control, 135}, RepaintHandle{}, left_threads);
    if (listener)
        GTEST_SKIP() << "this keyboard has an F24 key";
    EXPECT_EQ(listener.error(), (HotkeyError{HotkeyErrorKind::Register, "aucune touche du clavier ne donne « F24 »"}));
}
