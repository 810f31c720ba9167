// Global hotkeys as passive key grabs on the root window of an X display.
// Each registration has a display connection of its own, used only by the
// thread that registered it; the stop request is an eventfd that the thread
// polls beside the connection.
#include "platform/global_hotkey.h"

#include "platform/os_error.h"
#include "platform/x11_display_linux.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

struct HotkeyStopSignal::State {
    int fd = -1;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct GlobalHotkey::State {
    DisplayPtr display;
    KeyCode keycode = 0;
    bool detectable_repeat = false; // the server sends held keys as presses only
    std::vector<unsigned int> masks; // every modifier state grabbed
};

namespace {

constexpr uint32_t windows_mod_alt = 1;
constexpr uint32_t windows_mod_control = 2;
constexpr uint32_t windows_mod_shift = 4;

// The keysym of a Windows virtual-key code, for the keys a hotkey may use.
std::optional<KeySym> keysym_of_vk(uint32_t vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return XK_0 + (vk - '0');
    if (vk >= 112 && vk <= 135)
        return XK_F1 + (vk - 112);
    return std::nullopt;
}

// The modifier bit that a key such as Num_Lock or Alt_L sets on this
// keyboard, or 0 when no modifier carries it.
unsigned int modifier_mask_of(Display* display, KeySym keysym)
{
    KeyCode keycode = XKeysymToKeycode(display, keysym);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map || keycode == 0) {
        if (map)
            XFreeModifiermap(map);
        return 0;
    }
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == keycode) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

GlobalHotkeyError other_error(std::string text)
{
    return GlobalHotkeyError{GlobalHotkeyFailure::Other, std::move(text)};
}

void ungrab_all(Display* display, KeyCode keycode, const std::vector<unsigned int>& masks)
{
    for (unsigned int mask : masks)
        XUngrabKey(display, keycode, mask, DefaultRootWindow(display));
    take_x_error(display);
}

// Without detectable auto-repeat the server sends a held key as release and
// press pairs with one timestamp; such a release does not end the press.
bool is_fake_release(Display* display, const XEvent& release, bool detectable_repeat)
{
    if (detectable_repeat || XEventsQueued(display, QueuedAfterReading) == 0)
        return false;
    XEvent next{};
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
}

} // namespace

std::expected<HotkeyStopSignal, std::string> HotkeyStopSignal::create()
{
    auto state = std::make_shared<State>();
    state->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->fd < 0)
        return std::unexpected("Impossible de créer le signal d'arrêt du raccourci : " + last_os_error_text());
    return HotkeyStopSignal(std::move(state));
}

void HotkeyStopSignal::request() const
{
    if (!state_)
        return;
    uint64_t one = 1;
    // Only fails when the counter would overflow, and then it is readable already.
    [[maybe_unused]] ssize_t written = ::write(state_->fd, &one, sizeof one);
}

GlobalHotkey::GlobalHotkey(std::unique_ptr<State> state) : state_(std::move(state)) {}
GlobalHotkey::GlobalHotkey(GlobalHotkey&&) noexcept = default;
GlobalHotkey& GlobalHotkey::operator=(GlobalHotkey&&) noexcept = default;

GlobalHotkey::~GlobalHotkey()
{
    if (state_ && state_->display) {
        install_x_error_handler();
        ungrab_all(state_->display.get(), state_->keycode, state_->masks);
    }
}

std::expected<GlobalHotkey, GlobalHotkeyError> GlobalHotkey::register_hotkey(uint32_t modifiers, uint32_t vk)
{
    if (modifiers & ~(windows_mod_alt | windows_mod_control | windows_mod_shift))
        return std::unexpected(other_error("modificateurs non pris en charge (" + std::to_string(modifiers) + ")"));
    auto keysym = keysym_of_vk(vk);
    if (!keysym)
        return std::unexpected(other_error("touche non prise en charge (code " + std::to_string(vk) + ")"));

    auto display = open_x_display();
    if (!display)
        return std::unexpected(other_error(display.error()));
    Display* dpy = display->get();

    KeyCode keycode = XKeysymToKeycode(dpy, *keysym);
    if (keycode == 0)
        return std::unexpected(
            other_error(std::string("aucune touche du clavier ne donne « ") + XKeysymToString(*keysym) + " »"));

    unsigned int alt_mask = modifier_mask_of(dpy, XK_Alt_L);
    if (alt_mask == 0)
        alt_mask = Mod1Mask;
    unsigned int base = 0;
    if (modifiers & windows_mod_alt)
        base |= alt_mask;
    if (modifiers & windows_mod_control)
        base |= ControlMask;
    if (modifiers & windows_mod_shift)
        base |= ShiftMask;

    // A grab matches the modifier state exactly, so the lock keys' states
    // are grabbed too, or the hotkey would go dead whenever one is on.
    std::vector<unsigned int> masks{base, base | LockMask};
    if (unsigned int num_lock = modifier_mask_of(dpy, XK_Num_Lock); num_lock != 0 && num_lock != alt_mask) {
        masks.push_back(base | num_lock);
        masks.push_back(base | num_lock | LockMask);
    }

    // Held keys repeat as presses only (no fake releases in between), so
    // that a held combination can be told from a new one.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);

    install_x_error_handler();
    take_x_error(dpy);
    Window root = DefaultRootWindow(dpy);
    for (unsigned int mask : masks)
        XGrabKey(dpy, keycode, mask, root, False, GrabModeAsync, GrabModeAsync);
    if (XErrorRecord error = take_x_error(dpy); error.code != Success) {
        ungrab_all(dpy, keycode, masks);
        if (error.code == BadAccess)
            return std::unexpected(GlobalHotkeyError{GlobalHotkeyFailure::AlreadyInUse, x_error_text(dpy, error.code)});
        return std::unexpected(other_error(x_error_text(dpy, error.code)));
    }

    auto state = std::make_unique<State>();
    state->display = std::move(*display);
    state->keycode = keycode;
    state->detectable_repeat = supported;
    state->masks = std::move(masks);
    return GlobalHotkey(std::move(state));
}

void GlobalHotkey::listen(const HotkeyStopSignal& stop, const std::function<void()>& on_press)
{
    Display* dpy = state_->display.get();
    bool held = false;
    for (;;) {
        // Events may already wait in Xlib's queue, where poll cannot see them.
        while (XPending(dpy) > 0) {
            XEvent event{};
            XNextEvent(dpy, &event);
            if (event.type == KeyPress && event.xkey.keycode == state_->keycode) {
                if (!held)
                    on_press();
                held = true;
            } else if (event.type == KeyRelease && event.xkey.keycode == state_->keycode) {
                held = is_fake_release(dpy, event, state_->detectable_repeat);
            }
        }
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {stop.state_->fd, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
    }
}
