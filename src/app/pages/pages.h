// The pages' entry points and the sections one page lends another. Each
// draws into the current ImGui layout, reads and writes the App's fields and
// starts work only through its actions. Interface thread, inside a frame.
#pragma once

#include "app/app.h"

#include <cstddef>
#include <filesystem>

// ---- Transcription ----

// The Transcrire page: the file card, the quality card, then the panel of
// the file named, "Ce fichier est introuvable." or nothing.
void transcribe_page(App& app);

// One video's transcription panel in a standard card, then 8 points of
// space (the record page draws it under a finished recording).
void transcription_panel_frame(App& app, const std::filesystem::path& video);

// The radios "Sans transcription" (with offer_none), "Légère", "Précise";
// a real change is saved at once.
void transcription_choice(App& app, bool offer_none);

// The body of the settings' Transcription tab (the caller draws its title
// and the card around it).
void transcription_tab(App& app);

// ---- Recordings ----

// The Enregistrements page: its header, then every recording in a card.
void recordings_page(App& app);

// The newest recordings, at most `limit` rows (the home page shows 5).
void recordings_list(App& app, size_t limit);
