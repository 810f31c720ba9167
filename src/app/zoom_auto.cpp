// Recording that starts with a Zoom meeting and may stop after it.
#include "app/app_steps.h"

void run_zoom_detection(App&) {}
