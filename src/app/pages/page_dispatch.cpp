// The central panel: the OBS preparation screen while no OBS is known,
// otherwise the page the user chose. Nothing but adapters: each builds its
// page's inputs from App (the page facts as last read, the records the page
// writes) and calls the page; nothing here draws, reads or starts anything.
#include "app/app_steps.h"

#include "app/app.h"
#include "app/pages/pages.h"
#include "app/pages/settings.h"
#include "session/names.h"

#include <filesystem>
#include <optional>

TranscriptionPanelInputs transcription_panel_inputs(App& app)
{
    return TranscriptionPanelInputs{.videos = videos_on_disk(app),
                                    .tools = tools_on_disk(app),
                                    .analysis = app.analysis_job,
                                    .summary = app.summary_job,
                                    .config = app.config};
}

void show_home_page(App& app)
{
    if (!app.ui)
        return;
    const HomePageInputs inputs{.page = app.page, .config = app.config, .recordings = app.facts.recordings.latest(),
                                .clock = app.facts.clock.latest(), .tools = tools_on_disk(app)};
    home_page(*app.ui, inputs, app.requests);
}

void show_record_page(App& app)
{
    if (!app.ui)
        return;
    const TranscriptionPanelInputs panel = transcription_panel_inputs(app);
    const ToolsOnDisk::SpeechTools* tools = speech_tools_on_disk(panel.tools, app.config.transcription_model);
    const std::optional<LocalTime>& clock = app.facts.clock.latest();
    const std::optional<std::filesystem::path> today_folder =
        app.facts.recordings_dir && clock ? std::optional(day_folder_at(*app.facts.recordings_dir, *clock))
                                          : std::nullopt;
    const RecordPageInputs inputs{.page = app.pages.record, .config = app.config, .rec_state = app.rec_state,
                                  .sound_test = app.sound_test, .questions = app.questions, .banner = app.banner,
                                  .finished_banner = app.finished_banner, .notices = app.notices,
                                  .transcription_tools_missing = app.config.transcrire_apres_enregistrement &&
                                                                 tools && !tools->ready,
                                  .checks = app.facts.checks, .today_folder = today_folder, .panel = panel};
    record_page(*app.ui, inputs, app.requests);
}

void show_recordings_page(App& app)
{
    if (!app.ui)
        return;
    recordings_page(*app.ui, app.facts.recordings.latest(), app.facts.recordings_dir, app.requests);
}

void show_transcribe_page(App& app)
{
    if (!app.ui)
        return;
    transcribe_page(*app.ui, app.pages.transcribe_path, app.config, transcription_panel_inputs(app),
                    app.services.desktop, app.requests);
}

void show_settings_page(App& app)
{
    if (!app.ui)
        return;
    const std::optional<AudioDeviceLists>& devices = app.facts.devices.latest();
    const AudioDeviceLists none;
    const std::optional<std::filesystem::path>& recordings_dir =
        app.recordings_dir_coming ? app.recordings_dir_coming : app.facts.recordings_dir;
    const SettingsPageInputs inputs{.page = app.pages.settings, .config = app.config, .hotkeys = app.hotkeys,
                                    .screens = app.screens, .screen_index = app.screen_index,
                                    .data_folder = app.data_folder, .recordings_dir = recordings_dir,
                                    .devices = devices ? *devices : none, .tools = tools_on_disk(app),
                                    .services = app.services.desktop,
                                    .update = app.update_ui, .social_icons = app.social_icons};
    settings_page(*app.ui, inputs, app.requests);
}

const PageEntry& page_entry(Page page)
{
    for (const PageEntry& entry : PAGES)
        if (entry.page == page)
            return entry;
    return PAGES.front();
}

void show_page(App& app)
{
    if (!app.ui)
        return;
    if (!app.obs_path) {
        obs_setup_page(*app.ui, app.obs_install, app.requests);
        return;
    }
    page_entry(app.page).draw(app);
}
