// A small X11 program that opens top-level windows for the window-listing
// tests. Arguments come in threes: a mode, a title and a class name.
//   mapped T C      a shown window titled T (_NET_WM_NAME, UTF-8 bytes as given) of class C
//   unmapped T C    the same, never shown
//   latin1 T C      a shown window with only WM_NAME, of type STRING (T's bytes as Latin-1)
//   compound T C    a shown window with only WM_NAME, of type COMPOUND_TEXT (T given in UTF-8)
//   raised T C      a shown window raised above every other once all are shown
// Every window carries _NET_WM_PID and accepts WM_DELETE_WINDOW. The program
// prints "ready" and a line feed once all windows are shown, then runs until
// a window is asked to close (exit 0) or it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4 || (argc - 1) % 3 != 0)
        return 2;
    std::setlocale(LC_ALL, ""); // Xlib's text converters follow the locale
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 3;
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = DefaultRootWindow(display);
    long pid = getpid();

    std::vector<Window> shown;
    std::vector<Window> raised;
    for (int i = 1; i < argc; i += 3) {
        std::string mode = argv[i];
        const char* title = argv[i + 1];
        const char* class_name = argv[i + 2];
        Window window = XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0);
        XSelectInput(display, window, StructureNotifyMask);
        if (mode == "latin1") {
            XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        } else if (mode == "compound") {
            char* list[] = {const_cast<char*>(title)};
            XTextProperty text{};
            if (Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &text) < Success)
                return 4;
            XSetWMName(display, window, &text);
            XFree(text.value);
        } else {
            XChangeProperty(display, window, net_wm_name, utf8_string, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        }
        std::string instance = "helper";
        XClassHint hint{instance.data(), const_cast<char*>(class_name)};
        XSetClassHint(display, window, &hint);
        XChangeProperty(display, window, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XSetWMProtocols(display, window, &wm_delete, 1);
        if (mode != "unmapped") {
            XMapWindow(display, window);
            shown.push_back(window);
        }
        if (mode == "raised")
            raised.push_back(window);
    }

    // Wait until every window is on the screen, so a listing sees it.
    size_t mapped = 0;
    while (mapped < shown.size()) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            ++mapped;
    }
    for (Window window : raised)
        XRaiseWindow(display, window);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) {
            XCloseDisplay(display);
            return 0;
        }
    }
}
