/*
 * Starts the window helper with its standard output piped and reads until the first line feed,
 * accepting only the exact line "ready". It keeps a display connection alive through a shared_ptr
 * whose deleter closes it. It also shows an override-redirect black window the size of the default
 * screen and waits for its MapNotify before returning. A FilledScreen holds that shared connection
 * and its window, and paint draws through both.
 */
#include "support/window_helper.h"

#include <X11/Xlib.h>

std::expected<Child, std::string> start_window_helper(const std::vector<std::string>& args,
                                                      const std::filesystem::path& program)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    auto child = spawn_process(program, args, options);
    if (!child)
        return std::unexpected(child.error());
    PipeReader out = child->take_stdout();
    std::string text;
    char buffer[64];
    // One read may return only part of the line, so reading goes on until a line feed arrives. An
    // interrupted read is retried, while an error or end of file (zero bytes read) means the
    // helper ended before printing.
    while (text.find('\n') == std::string::npos) {
        auto read = out.read_some(buffer);
        if (!read && read.error() == PipeReadError::Interrupted)
            continue;
        if (!read || *read == 0)
            return std::unexpected("the window helper ended before its windows were shown");
        text.append(buffer, *read);
    }
    // Anything read beyond the first line, arriving in the same chunk, also makes this comparison
    // fail.
    if (text != "ready\n")
        return std::unexpected("unexpected output from the window helper: " + text);
    return std::move(*child);
}

std::shared_ptr<void> hold_display_open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // The deleter casts back to Display* so that the type-erased holder closes the connection when
    // its last copy goes.
    return std::shared_ptr<void>(display, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
}

std::expected<FilledScreen, std::string> FilledScreen::show()
{
    std::shared_ptr<void> held = hold_display_open();
    if (!held)
        return std::unexpected("the display cannot be opened");
    auto* display = static_cast<Display*>(held.get());
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True; // no window manager moves or decorates it
    attributes.background_pixel = BlackPixel(display, screen);
    Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display, screen)),
                                  static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // StructureNotifyMask is needed for MapNotify to reach this connection; the loop below
    // discards every other event until the window is mapped.
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    // XSync returns only after the server has processed every request sent so far.
    XSync(display, False);
    FilledScreen filled;
    filled.display_ = std::move(held);
    filled.window_ = window;
    return filled;
}

void FilledScreen::paint(uint32_t rgb)
{
    auto* display = static_cast<Display*>(display_.get());
    // A 24-bit TrueColor visual, as the test display has: the pixel is the colour.
    XSetWindowBackground(display, window_, rgb);
    // Setting the background alone does not redraw anything; the clear repaints the window with
    // the new pixel before the sync.
    XClearWindow(display, window_);
    XSync(display, False);
}
