#include "platform/x11_windows.h"

#include "platform/process.h"
#include "platform/x11_display_linux.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unicode/unistr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

constexpr const char* ATOM_NAMES[] = {
    "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_WM_NAME",     "_NET_WM_PID",
    "UTF8_STRING",               "COMPOUND_TEXT",    "WM_PROTOCOLS",     "WM_DELETE_WINDOW",
};

Atoms atoms_from(const Atom (&atoms)[std::size(ATOM_NAMES)])
{
    return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
}

// All in one exchange with the server.
Atoms intern_atoms(Display* display)
{
    char* names[std::size(ATOM_NAMES)] = {};
    for (size_t i = 0; i < std::size(ATOM_NAMES); ++i)
        names[i] = const_cast<char*>(ATOM_NAMES[i]);
    Atom atoms[std::size(ATOM_NAMES)] = {};
    XInternAtoms(display, names, static_cast<int>(std::size(names)), False, atoms);
    return atoms_from(atoms);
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

// The listing goes through XCB, which sends every request of a step before
// waiting for the first reply: a handful of exchanges with the server
// instead of one per property and window. The record page's readiness rows
// list the windows every 2 seconds on a helper thread, and the automatic
// recording every 3 seconds; each exchange costs a round trip. XCB may be
// used by several threads at once, each with its connection.

struct FreeDeleter {
    void operator()(void* data) const { std::free(data); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A request's reply; nothing when the server answered with an error (a
// window that closed since it was listed).
template <typename T, typename Cookie>
XcbReply<T> take_reply(T* (*receive)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
                       Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    XcbReply<T> reply(receive(connection, cookie, &error));
    std::free(error);
    return reply;
}

using PropertyReply = XcbReply<xcb_get_property_reply_t>;

xcb_get_property_cookie_t ask_property(xcb_connection_t* connection, xcb_window_t window, Atom name)
{
    // 64 Ki 32-bit units covers any title or window list worth reading.
    return xcb_get_property(connection, 0, window, static_cast<xcb_atom_t>(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 65536);
}

// The property, or nothing when the window does not have it.
PropertyReply take_property(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    PropertyReply reply = take_reply(xcb_get_property_reply, connection, cookie);
    if (reply && reply->type == XCB_ATOM_NONE)
        reply.reset();
    return reply;
}

std::string_view reply_bytes(const xcb_get_property_reply_t& property)
{
    if (property.format != 8)
        return {};
    return std::string_view(static_cast<const char*>(xcb_get_property_value(&property)),
                            static_cast<size_t>(xcb_get_property_value_length(&property)));
}

std::vector<uint32_t> reply_cardinals(const xcb_get_property_reply_t& property)
{
    if (property.format != 32)
        return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(&property));
    return std::vector<uint32_t>(items, items + property.value_len);
}

Atoms intern_atoms(xcb_connection_t* connection)
{
    xcb_intern_atom_cookie_t cookies[std::size(ATOM_NAMES)];
    for (size_t i = 0; i < std::size(ATOM_NAMES); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(ATOM_NAMES[i])), ATOM_NAMES[i]);
    Atom atoms[std::size(ATOM_NAMES)] = {};
    for (size_t i = 0; i < std::size(ATOM_NAMES); ++i) {
        if (auto reply = take_reply(xcb_intern_atom_reply, connection, cookies[i]))
            atoms[i] = reply->atom;
    }
    return atoms_from(atoms);
}

// Top of the stacking order first, chosen as top_level_window_ids does.
std::vector<xcb_window_t> top_level_ids(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms)
{
    const auto stacking_cookie = ask_property(connection, root, atoms.net_client_list_stacking);
    const auto clients_cookie = ask_property(connection, root, atoms.net_client_list);
    const auto tree_cookie = xcb_query_tree(connection, root);
    const PropertyReply stacking = take_property(connection, stacking_cookie);
    const PropertyReply clients = take_property(connection, clients_cookie);
    const auto tree = take_reply(xcb_query_tree_reply, connection, tree_cookie);
    if (stacking && stacking->value_len) {
        auto ids = reply_cardinals(*stacking);
        return std::vector<xcb_window_t>(ids.rbegin(), ids.rend());
    }
    if (clients && clients->value_len)
        return reply_cardinals(*clients);
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(std::make_reverse_iterator(children + xcb_query_tree_children_length(tree.get())),
                                     std::make_reverse_iterator(children));
}

// COMPOUND_TEXT needs Xlib's converters, hence a display of its own, opened
// only for a window that uses that old encoding.
std::string compound_text_to_utf8(const xcb_get_property_reply_t& property, std::optional<DisplayPtr>& xlib)
{
    if (!xlib) {
        auto opened = open_x_display();
        if (!opened)
            return {};
        xlib = std::move(*opened);
    }
    XTextProperty text{static_cast<unsigned char*>(xcb_get_property_value(&property)), property.type, property.format,
                       property.value_len};
    char** list = nullptr;
    int list_count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(xlib->get(), &text, &list, &list_count) >= Success && list) {
        if (list_count > 0 && list[0])
            title = list[0];
        XFreeStringList(list);
    }
    return as_valid_utf8(title);
}

std::string window_title(const xcb_get_property_reply_t* net_wm_name, const xcb_get_property_reply_t* wm_name,
                         const Atoms& atoms, std::optional<DisplayPtr>& xlib)
{
    if (net_wm_name && net_wm_name->type == atoms.utf8_string && net_wm_name->value_len > 0)
        return as_valid_utf8(reply_bytes(*net_wm_name));
    if (!wm_name)
        return {};
    std::string_view bytes = reply_bytes(*wm_name);
    if (wm_name->type == XCB_ATOM_STRING)
        return latin1_to_utf8(bytes);
    if (wm_name->type == atoms.compound_text)
        return compound_text_to_utf8(*wm_name, xlib);
    return as_valid_utf8(bytes);
}

// WM_CLASS holds the instance name then the class name, each ended by a NUL.
std::string window_class(const xcb_get_property_reply_t* hint)
{
    if (!hint)
        return {};
    std::string_view bytes = reply_bytes(*hint);
    size_t end_of_instance = bytes.find('\0');
    if (end_of_instance == std::string_view::npos)
        return {};
    std::string_view name = bytes.substr(end_of_instance + 1);
    name = name.substr(0, name.find('\0'));
    return as_valid_utf8(name);
}

uint32_t window_pid(const xcb_get_property_reply_t* pid)
{
    if (!pid || pid->type != XCB_ATOM_CARDINAL)
        return 0;
    auto values = reply_cardinals(*pid);
    return values.empty() ? 0 : values.front();
}

std::vector<TopLevelWindow> read_windows(xcb_connection_t* connection, xcb_window_t root)
{
    const Atoms atoms = intern_atoms(connection);
    struct Asked {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t net_wm_name, wm_name, wm_class, pid;
    };
    std::vector<Asked> asked;
    for (xcb_window_t id : top_level_ids(connection, root, atoms))
        asked.push_back(Asked{id, xcb_get_window_attributes(connection, id),
                              ask_property(connection, id, atoms.net_wm_name),
                              ask_property(connection, id, XCB_ATOM_WM_NAME),
                              ask_property(connection, id, XCB_ATOM_WM_CLASS),
                              ask_property(connection, id, atoms.net_wm_pid)});
    std::optional<DisplayPtr> xlib;
    std::vector<TopLevelWindow> windows;
    for (const Asked& window : asked) {
        const auto attributes = take_reply(xcb_get_window_attributes_reply, connection, window.attributes);
        const PropertyReply net_wm_name = take_property(connection, window.net_wm_name);
        const PropertyReply wm_name = take_property(connection, window.wm_name);
        const PropertyReply wm_class = take_property(connection, window.wm_class);
        const PropertyReply pid = take_property(connection, window.pid);
        // A window that closed since the list was read is simply left out.
        if (!attributes)
            continue;
        TopLevelWindow listed;
        listed.id = window.id;
        listed.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        listed.title = window_title(net_wm_name.get(), wm_name.get(), atoms, xlib);
        listed.window_class = window_class(wm_class.get());
        listed.pid = window_pid(pid.get());
        listed.exe = executable_name(listed.pid);
        windows.push_back(std::move(listed));
    }
    return windows;
}

} // namespace

std::expected<std::vector<TopLevelWindow>, std::string> list_top_level_windows()
{
    auto name = x_display_name();
    if (!name)
        return std::unexpected(name.error());
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(name->c_str(), &screen_number));
    if (xcb_connection_has_error(connection.get()))
        return std::unexpected(x_display_unreachable(*name));
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screen_number && screen.rem; ++i)
        xcb_screen_next(&screen);
    if (!screen.rem)
        return std::unexpected(x_display_unreachable(*name));
    return read_windows(connection.get(), screen.data->root);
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
