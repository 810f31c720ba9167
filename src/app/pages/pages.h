// The pages' entry points, drawn in the central panel by show_page.
// Interface thread, inside a frame.
#pragma once

#include "app/app.h"

// Réglages: the column of tabs and the selected tab's title and cards.
void settings_page(App& app);

// The Transcription settings tab's card content: the transcription choice,
// the automatic AI formatting and the vocabulary.
void transcription_tab(App& app);

// The About tab's manual update check: starts one when none runs and clears
// the last result line.
void request_manual_update_check(App& app);
