// Stand-ins for the sections written on other branches, so that the program
// links until they arrive: each draws nothing. Their real definitions win.
#include "app/pages/pages.h"

__attribute__((weak)) void settings_page(App&) {}
