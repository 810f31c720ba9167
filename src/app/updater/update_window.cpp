// The update window.
#include "app/app_steps.h"

void show_update_window(App&, FrameIo&) {}
