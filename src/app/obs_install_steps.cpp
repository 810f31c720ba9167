// The OBS installation as the window follows it: starting the worker and
// taking its events.
#include "app/app_steps.h"

void App::start_obs_install() {}

void drain_obs_install(App&) {}
