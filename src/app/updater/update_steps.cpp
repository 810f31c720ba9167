// The update steps of each frame: check results, the automatic schedule, the
// installer download.
#include "app/app_steps.h"

void run_update_steps(App&, FrameIo&) {}
