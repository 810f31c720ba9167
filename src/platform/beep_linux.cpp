#include "platform/beep.h"

#include "platform/x11_display_linux.h"

void beep_warning()
{
    auto display = open_x_display();
    if (!display)
        return;
    XBell(display->get(), 0);
    XFlush(display->get());
}
