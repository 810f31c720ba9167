// The top row of the window.
#include "app/app_steps.h"

void top_bar(App&) {}
