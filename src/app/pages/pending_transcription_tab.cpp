// Temporary: the Transcription tab's body comes from the transcribe page's
// files. Remove this file when they are merged.
#include "app/pages/pages.h"

void transcription_tab(App&) {}
