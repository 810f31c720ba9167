#include "platform/x11_display_linux.h"

#include <cstdlib>

namespace {

// The first error of the current thread's display since the last take_x_error.
// The handler runs on the thread that reads the server's replies, which is the
// one thread using that display.
thread_local Display* t_error_display = nullptr;
thread_local XErrorRecord t_error;

int record_x_error(Display* display, XErrorEvent* event)
{
    if (t_error.code == Success || t_error_display != display) {
        t_error_display = display;
        t_error.code = event->error_code;
        t_error.request_code = event->request_code;
    }
    return 0;
}

} // namespace

void install_x_error_handler()
{
    XSetErrorHandler(record_x_error);
}

std::expected<std::string, std::string> x_display_name()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return std::unexpected("Aucun affichage X (la variable DISPLAY n'est pas définie).");
    return name;
}

std::string x_display_unreachable(const std::string& name)
{
    return "Impossible d'ouvrir l'affichage X « " + name + " ».";
}

std::expected<DisplayPtr, std::string> open_x_display()
{
    auto name = x_display_name();
    if (!name)
        return std::unexpected(name.error());
    install_x_error_handler();
    DisplayPtr display(XOpenDisplay(name->c_str()));
    if (!display)
        return std::unexpected(x_display_unreachable(*name));
    return display;
}

XErrorRecord take_x_error(Display* display)
{
    XSync(display, False);
    XErrorRecord error;
    if (t_error_display == display)
        error = t_error;
    t_error_display = nullptr;
    t_error = {};
    return error;
}

std::string x_error_text(Display* display, int code)
{
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}
