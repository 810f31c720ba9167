// Stand-ins for the sections written on other branches, so that the program
// links until they arrive: each draws nothing. Their real definitions win.
#include "app/pages/pages.h"

__attribute__((weak)) void recordings_page(App&) {}
__attribute__((weak)) void transcribe_page(App&) {}
__attribute__((weak)) void settings_page(App&) {}
__attribute__((weak)) void recordings_list(App&, size_t) {}
__attribute__((weak)) void transcription_choice(App&, bool) {}
__attribute__((weak)) void transcription_panel_frame(App&, const std::filesystem::path&) {}
