/*
 * X11 helpers for tests: one reads a window's _NET_WM_PID property to find the process that owns
 * it, and the other asks a window to close the way a window manager does, with a WM_DELETE_WINDOW
 * client message.
 */
#include "support/window_close.h"

#include <X11/Xatom.h>

std::optional<long> window_pid(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    // Asks for one CARDINAL item; Xlib returns format-32 data as an array of long, which is why it
    // is read as long.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    // A missing property, a wrong type or no item gives nullopt, and any returned data is freed in
    // each case.
    if (data && items == 1)
        pid = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return pid;
}

void send_close_request(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The event goes to the window itself; XFlush pushes it out right away.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
