// The bottom row while a recording runs.
#include "app/app_steps.h"

void recording_bar(App&) {}
