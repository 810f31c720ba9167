// The central panel: which page is shown.
#include "app/app_steps.h"

void show_page(App&) {}
