// The transcription and AI formatting records, drained every frame.
#include "app/app_steps.h"

void poll_analysis_job(App&) {}
void start_pending_summary(App&) {}
void poll_summary_job(App&) {}
