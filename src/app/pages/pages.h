// The pages of the central panel, and the sections several pages share.
// show_page (app_steps.h) picks the page; each function draws its page's
// content into the current window, reading the App's fields and starting
// work only through its actions.
//
// Interface thread, inside a frame; each draws nothing when the App has no Ui.
#pragma once

#include "app/app.h"

#include <cstddef>
#include <filesystem>

// ---- Pages ----

void home_page(App& app);        // Accueil
void record_page(App& app);      // Enregistrer
void recordings_page(App& app);  // Enregistrements: its header and the list of recordings
void transcribe_page(App& app);  // Transcrire: the file and quality cards, then the file's panel
void settings_page(App& app);    // Réglages

// ---- Sections shared by several pages ----

// The recordings, newest first, at most `limit` rows, with their actions.
void recordings_list(App& app, size_t limit);
// The transcription quality radios; with `offer_none`, also "no transcription".
void transcription_choice(App& app, bool offer_none);
// The card that transcribes one video and formats its transcript.
void transcription_panel(App& app, const std::filesystem::path& video);

// The Transcription settings tab's card content: the transcription choice,
// the automatic AI formatting and the vocabulary.
void transcription_tab(App& app);
