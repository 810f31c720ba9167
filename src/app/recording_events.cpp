// The recording worker's events turned into the window's picture of the recording.
#include "app/app_steps.h"

void handle_recorder_events(App&, FrameIo&) {}
