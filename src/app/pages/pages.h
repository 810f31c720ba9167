// The pages of the central panel, and the sections several pages share.
// One table lists the pages: the top bar draws a tab per row, the home page
// a tile per row that has one, and show_page (app_steps.h) the row of the
// page chosen. Each page function draws its page's content into the current
// window, reading the App's fields and starting work only through its
// actions.
//
// Interface thread, inside a frame; each draws nothing when the App has no Ui.
#pragma once

#include "app/app_records.h"
#include "icons/icons.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

struct App;

// ---- Pages ----

void home_page(App& app);        // Accueil
void record_page(App& app);      // Enregistrer
void recordings_page(App& app);  // Enregistrements: its header and the list of recordings
void transcribe_page(App& app);  // Transcrire: the file and quality cards, then the file's panel
void settings_page(App& app);    // Réglages

// A page's tile on the home page.
struct HomeTile {
    uint8_t position; // from the left, 0 first
    Icon icon;
    std::string_view label;
    ImU32 colour; // the same in both themes
};

struct PageEntry {
    Page page;
    Icon icon;              // the top bar's tab
    std::string_view label; // the top bar's tab
    void (*draw)(App&);
    std::optional<HomeTile> tile; // none: reached from the top bar only
};

inline constexpr ImU32 TILE_RED = IM_COL32(0xC8, 0x28, 0x32, 0xFF);
inline constexpr ImU32 TILE_BLUE = IM_COL32(0x1E, 0x6E, 0xD7, 0xFF);

// In the top bar's order, which is the order of Page.
inline constexpr std::array<PageEntry, 5> PAGES{{
    {Page::Home, Icon::House, "Accueil", home_page, std::nullopt},
    {Page::Record, Icon::Video, "Enregistrer", record_page,
     HomeTile{0, Icon::Video, "Nouvel enregistrement", TILE_RED}},
    {Page::Recordings, Icon::ListVideo, "Enregistrements", recordings_page,
     HomeTile{2, Icon::Folder, "Enregistrements", TILE_BLUE}},
    {Page::Transcribe, Icon::FileText, "Transcrire", transcribe_page,
     HomeTile{1, Icon::FileText, "Transcrire", TILE_BLUE}},
    {Page::Settings, Icon::Settings, "Réglages", settings_page, HomeTile{3, Icon::Settings, "Réglages", TILE_BLUE}},
}};

// The row of a page number as App.page holds it; the home page's for a
// number past the table.
const PageEntry& page_entry(uint8_t page);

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
