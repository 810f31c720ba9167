#include "platform/x11_windows.h"

#include "platform/process.h"
#include "platform/x11_display_linux.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data)
            XFree(data);
    }
};

// One window property, whatever its type; nothing when absent or when the
// window went away meanwhile.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0; // items of `format` bits
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

std::optional<Property> read_property(Display* display, Window window, Atom name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // 64 Ki 32-bit units covers any title or window list worth reading.
    int status = XGetWindowProperty(display, window, name, 0, 65536, False, AnyPropertyType, &type, &format, &count,
                                    &remaining, &data);
    Property property{type, format, count, std::unique_ptr<unsigned char, XFreeDeleter>(data)};
    if (status != Success || type == None || !data)
        return std::nullopt;
    return property;
}

// Xlib hands 32-bit items over as longs, whatever the size of a long.
std::vector<unsigned long> property_longs(const Property& property)
{
    if (property.format != 32)
        return {};
    const auto* items = reinterpret_cast<const unsigned long*>(property.data.get());
    return std::vector<unsigned long>(items, items + property.count);
}

std::string_view property_bytes(const Property& property)
{
    if (property.format != 8)
        return {};
    return std::string_view(reinterpret_cast<const char*>(property.data.get()), property.count);
}

// Titles are whatever bytes the application set; the rest of the program
// expects UTF-8, so each malformed sequence becomes U+FFFD here.
std::string as_valid_utf8(std::string_view bytes)
{
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(text);
    return text;
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

struct Atoms {
    Atom net_client_list_stacking;
    Atom net_client_list;
    Atom net_wm_name;
    Atom net_wm_pid;
    Atom utf8_string;
    Atom compound_text;
    Atom wm_protocols;
    Atom wm_delete_window;
};

// All in one exchange with the server: the record page lists the windows
// every 2 seconds, and each round trip wakes the interface thread.
Atoms intern_atoms(Display* display)
{
    char* names[] = {
        const_cast<char*>("_NET_CLIENT_LIST_STACKING"), const_cast<char*>("_NET_CLIENT_LIST"),
        const_cast<char*>("_NET_WM_NAME"),              const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("UTF8_STRING"),               const_cast<char*>("COMPOUND_TEXT"),
        const_cast<char*>("WM_PROTOCOLS"),              const_cast<char*>("WM_DELETE_WINDOW"),
    };
    Atom atoms[std::size(names)] = {};
    XInternAtoms(display, names, static_cast<int>(std::size(names)), False, atoms);
    return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
}

// Top of the stacking order first. A window manager lists the windows it
// manages (its own frames are not application windows); without one the
// root's children are the applications' windows, listed bottom to top.
std::vector<Window> top_level_window_ids(Display* display, const Atoms& atoms)
{
    Window root = DefaultRootWindow(display);
    if (auto stacking = read_property(display, root, atoms.net_client_list_stacking); stacking && stacking->count) {
        auto ids = property_longs(*stacking);
        return std::vector<Window>(ids.rbegin(), ids.rend());
    }
    // The unordered list, for window managers that keep no stacking list.
    if (auto clients = read_property(display, root, atoms.net_client_list); clients && clients->count) {
        auto ids = property_longs(*clients);
        return std::vector<Window>(ids.begin(), ids.end());
    }
    Window root_out = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root_out, &parent, &children, &count))
        return {};
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    std::vector<Window> ids;
    for (unsigned int i = count; i > 0; --i)
        ids.push_back(children[i - 1]);
    return ids;
}

std::string window_title(Display* display, Window window, const Atoms& atoms)
{
    if (auto name = read_property(display, window, atoms.net_wm_name); name && name->type == atoms.utf8_string && name->count > 0)
        return as_valid_utf8(property_bytes(*name));
    auto name = read_property(display, window, XA_WM_NAME);
    if (!name)
        return {};
    std::string_view bytes = property_bytes(*name);
    if (name->type == XA_STRING)
        return latin1_to_utf8(bytes);
    if (name->type == atoms.compound_text) {
        XTextProperty text{name->data.get(), name->type, name->format, name->count};
        char** list = nullptr;
        int list_count = 0;
        std::string title;
        if (Xutf8TextPropertyToTextList(display, &text, &list, &list_count) >= Success && list) {
            if (list_count > 0 && list[0])
                title = list[0];
            XFreeStringList(list);
        }
        return as_valid_utf8(title);
    }
    return as_valid_utf8(bytes);
}

// WM_CLASS holds the instance name then the class name, each ended by a NUL.
std::string window_class(Display* display, Window window)
{
    auto hint = read_property(display, window, XA_WM_CLASS);
    if (!hint)
        return {};
    std::string_view bytes = property_bytes(*hint);
    size_t end_of_instance = bytes.find('\0');
    if (end_of_instance == std::string_view::npos)
        return {};
    std::string_view name = bytes.substr(end_of_instance + 1);
    name = name.substr(0, name.find('\0'));
    return as_valid_utf8(name);
}

uint32_t window_pid(Display* display, Window window, const Atoms& atoms)
{
    auto pid = read_property(display, window, atoms.net_wm_pid);
    if (!pid || pid->type != XA_CARDINAL)
        return 0;
    auto values = property_longs(*pid);
    return values.empty() ? 0 : static_cast<uint32_t>(values.front());
}

std::string executable_name(uint32_t pid)
{
    if (pid == 0)
        return {};
    auto path = process_executable_path(pid);
    if (!path)
        return {};
    // A program replaced on disk while it runs keeps its old file under this suffix.
    std::string name = path->filename().string();
    constexpr std::string_view deleted = " (deleted)";
    if (name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return as_valid_utf8(name);
}

bool accepts_delete(Display* display, Window window, const Atoms& atoms)
{
    auto protocols = read_property(display, window, atoms.wm_protocols);
    if (!protocols || protocols->type != XA_ATOM)
        return false;
    auto values = property_longs(*protocols);
    return std::find(values.begin(), values.end(), atoms.wm_delete_window) != values.end();
}

void send_delete(Display* display, Window window, const Atoms& atoms)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atoms.wm_delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
}

std::vector<TopLevelWindow> read_windows(Display* display, const Atoms& atoms)
{
    std::vector<TopLevelWindow> windows;
    for (Window id : top_level_window_ids(display, atoms)) {
        XWindowAttributes attributes{};
        // A window that closed since the list was read is simply left out.
        if (!XGetWindowAttributes(display, id, &attributes))
            continue;
        TopLevelWindow window;
        window.id = id;
        window.visible = attributes.map_state == IsViewable;
        window.title = window_title(display, id, atoms);
        window.window_class = window_class(display, id);
        window.pid = window_pid(display, id, atoms);
        window.exe = executable_name(window.pid);
        windows.push_back(std::move(window));
    }
    take_x_error(display); // the BadWindow errors of vanished windows, already handled
    return windows;
}

} // namespace

std::expected<std::vector<TopLevelWindow>, std::string> list_top_level_windows()
{
    auto display = open_x_display();
    if (!display)
        return std::unexpected(display.error());
    install_x_error_handler();
    return read_windows(display->get(), intern_atoms(display->get()));
}

std::expected<void, std::string> close_window(uint64_t id)
{
    auto display = open_x_display();
    if (!display)
        return std::unexpected(display.error());
    install_x_error_handler();
    Display* dpy = display->get();
    Atoms atoms = intern_atoms(dpy);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, static_cast<Window>(id), &attributes)) {
        take_x_error(dpy);
        return std::unexpected("La fenêtre " + std::to_string(id) + " n'existe plus.");
    }
    if (!accepts_delete(dpy, static_cast<Window>(id), atoms))
        return std::unexpected("La fenêtre " + std::to_string(id) + " n'accepte pas de demande de fermeture.");
    send_delete(dpy, static_cast<Window>(id), atoms);
    if (XErrorRecord error = take_x_error(dpy); error.code != Success)
        return std::unexpected("Impossible de fermer la fenêtre " + std::to_string(id) + " : " +
                               x_error_text(dpy, error.code));
    return {};
}

std::expected<size_t, std::string> close_process_windows(uint32_t pid)
{
    auto display = open_x_display();
    if (!display)
        return std::unexpected(display.error());
    install_x_error_handler();
    Display* dpy = display->get();
    Atoms atoms = intern_atoms(dpy);
    // Every window of the process is picked before the first request goes
    // out: a program may quit at its first close request, taking its other
    // windows with it while the list is still being read.
    std::vector<Window> targets;
    for (Window id : top_level_window_ids(dpy, atoms)) {
        if (window_pid(dpy, id, atoms) == pid && accepts_delete(dpy, id, atoms))
            targets.push_back(id);
    }
    for (Window id : targets)
        send_delete(dpy, id, atoms);
    take_x_error(dpy); // a window that closed meanwhile needs no request
    return targets.size();
}
