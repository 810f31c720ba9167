// The global hotkeys, listening only while a recording runs.
#include "app/app_steps.h"

void update_hotkeys(App&) {}
