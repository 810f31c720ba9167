// The pages of the central panel, and the sections several pages share.
// One table lists the pages: the top bar draws a tab per row, the home page
// a tile per row that has one, and show_page (app_steps.h) the row of the
// page chosen. Each page function draws its page's content into the current
// window from the records it is handed, writes only interface state, and
// pushes what it asks of the application into `requests`, which App::update
// runs after drawing (app_requests.h states the rule).
//
// Interface thread, inside a frame.
#pragma once

#include "app/app_records.h"
#include "app/app_requests.h"
#include "app/desktop_services.h"
#include "app/disk_facts.h"
#include "app/embedded_images.h"
#include "app/jobs.h"
#include "app/page_facts.h"
#include "app/rec_state.h"
#include "app/updater/update_ui.h"
#include "icons/icons.h"
#include "settings/config.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct App;
struct Ui;

// ---- Sections shared by several pages ----

// What the transcription panel reads: the disk facts read off the frame (the
// videos it may show, the data folder's downloads), the two jobs and the
// speech model.
struct TranscriptionPanelInputs {
    std::span<const VideoOnDisk> videos; // a video not among them is not read yet
    const ToolsOnDisk* tools;               // none until read, or without a data folder
    const AnalysisJob& analysis;
    const SummaryJob& summary;
    const Config& config;
};

// The recordings, newest first, at most `limit` rows, with their actions;
// nothing before the first listing.
void recordings_list(Ui& ui, const std::optional<RecordingsScanResult>& listing, AppRequests& requests, size_t limit);
// The transcription quality radios; with `offer_none`, also "no transcription".
// Without `tools` (no data folder, or not read yet) no download size shows.
void transcription_choice(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests, bool offer_none);
// The card that transcribes one video and formats its transcript.
void transcription_panel(Ui& ui, const TranscriptionPanelInputs& inputs, AppRequests& requests,
                         const std::filesystem::path& video);
// The Transcription settings tab's card content: the transcription choice,
// the automatic AI formatting and the vocabulary.
void transcription_tab(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests);

// ---- Pages ----

// The OBS preparation screen, while no OBS is known.
void obs_setup_page(Ui& ui, const ObsInstallView& install, AppRequests& requests);

// What Accueil reads and writes.
struct HomePageInputs {
    Page& page; // a tile or the recent rows' link sets it
    Config& config;
    const std::optional<RecordingsScanResult>& recordings; // none before the first listing
    const std::optional<LocalTime>& clock;                 // none before the first reading
    const ToolsOnDisk* tools;
};
// Accueil.
void home_page(Ui& ui, const HomePageInputs& in, AppRequests& requests);

// What the record page reads and writes beside its own state.
struct RecordPageInputs {
    RecordPageState& page;
    Config& config;
    const RecState& rec_state;
    const SoundTest& sound_test;
    Questions& questions;
    std::optional<std::string>& banner;
    std::optional<FinishedBanner>& finished_banner;
    const std::vector<std::string>& notices;
    // "Transcribe after the recording" is on and the chosen speech model's
    // tools are not installed, as last read.
    bool transcription_tools_missing;
    const std::vector<CheckRow>& checks;           // the readiness rows, as last read
    const std::optional<std::filesystem::path>& today_folder; // where a recording started now goes
    const TranscriptionPanelInputs& panel; // a finished recording's panel
};
// Enregistrer.
void record_page(Ui& ui, const RecordPageInputs& inputs, AppRequests& requests);

// Enregistrements: its header and the list of recordings.
void recordings_page(Ui& ui, const std::optional<RecordingsScanResult>& listing,
                     const std::optional<std::filesystem::path>& recordings_dir, AppRequests& requests);

// Transcrire: the file and quality cards, then the file's panel. `path` is
// the file field's text; "Parcourir…" opens the file dialog.
void transcribe_page(Ui& ui, std::string& path, Config& config, const TranscriptionPanelInputs& panel,
                     const DesktopServices& desktop, AppRequests& requests);

// What the settings tabs read and write beside the page's own state.
struct SettingsPageInputs {
    SettingsPageState& page;
    Config& config;
    std::array<HotkeySlot, 2>& hotkeys; // their fields' texts and errors
    const std::vector<Monitor>& screens;
    size_t& screen_index;
    const std::optional<std::filesystem::path>& data_folder;
    // The recordings folder in use, or the one being made for the setting.
    const std::optional<std::filesystem::path>& recordings_dir;
    const AudioDeviceLists& devices; // the Audio tab's lists, empty until read
    const ToolsOnDisk* tools; // the Transcription tab's download sizes
    const DesktopServices& services; // the folder dialog and the About tab's links
    const UpdateUi& update;
    const SocialTextures& social_icons;
};
// Réglages.
void settings_page(Ui& ui, const SettingsPageInputs& inputs, AppRequests& requests);

// ---- The table ----

// The pages as the App hands them their records (page_dispatch.cpp). Each
// draws nothing when the App has no Ui.
void show_home_page(App& app);
void show_record_page(App& app);
void show_recordings_page(App& app);
void show_transcribe_page(App& app);
void show_settings_page(App& app);

// The records the transcription panel reads, from the App.
TranscriptionPanelInputs transcription_panel_inputs(App& app);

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
    {Page::Home, Icon::House, "Accueil", show_home_page, std::nullopt},
    {Page::Record, Icon::Video, "Enregistrer", show_record_page,
     HomeTile{0, Icon::Video, "Nouvel enregistrement", TILE_RED}},
    {Page::Recordings, Icon::ListVideo, "Enregistrements", show_recordings_page,
     HomeTile{2, Icon::Folder, "Enregistrements", TILE_BLUE}},
    {Page::Transcribe, Icon::FileText, "Transcrire", show_transcribe_page,
     HomeTile{1, Icon::FileText, "Transcrire", TILE_BLUE}},
    {Page::Settings, Icon::Settings, "Réglages", show_settings_page,
     HomeTile{3, Icon::Settings, "Réglages", TILE_BLUE}},
}};

// The row of a page.
const PageEntry& page_entry(Page page);
