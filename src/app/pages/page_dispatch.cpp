// The central panel: the OBS preparation screen while no OBS is known,
// otherwise the page the user chose, handed the records it reads and writes.
#include "app/app_steps.h"

#include "app/app.h"
#include "app/pages/page_layout.h"
#include "app/pages/pages.h"
#include "app/pages/settings.h"
#include "app/widgets.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace {

void obs_install_progress_row(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    if (app.obs_install.progress && app.obs_install.progress->second != 0) {
        const double ratio = static_cast<double>(app.obs_install.progress->first) /
                             static_cast<double>(app.obs_install.progress->second);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f %%", ratio * 100.0);
        accent_progress_bar(ui, static_cast<float>(std::min(1.0, ratio)), label);
    } else {
        spinner(ui);
        ImGui::SameLine();
        text_at(ui, "Vérification et préparation…", 15, p.text);
    }
}

void obs_setup_card(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    text_at(ui, "Préparation de Morvela", 22, p.text);
    wrapped_text_at(ui,
                    "Pour enregistrer l'écran et le son, Morvela s'appuie sur OBS Studio, un programme libre et "
                    "gratuit. Il est téléchargé une seule fois depuis le site officiel d'OBS, uniquement pour Morvela.",
                    15, p.muted);
    wrapped_text_at(ui, "Téléchargement : environ 224 Mo.", 15, p.muted);
    vertical_space(6);
    if (!app.obs_install.job) {
        bool clicked = false;
        if (app.obs_install.error) {
            wrapped_text_at(ui, *app.obs_install.error, 15, p.red);
            vertical_space(4);
            clicked = action_button(ui, "Réessayer le téléchargement", p.red, true);
        } else {
            clicked = action_button(ui, "Télécharger OBS", p.red, true);
        }
        if (clicked)
            app.requests.push_back(StartObsInstall{});
        return;
    }
    obs_install_progress_row(app, ui);
    wrapped_text_at(ui, "Merci de patienter, ne fermez pas la fenêtre.", 15, p.muted);
}

} // namespace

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
    home_page(*app.ui, app.page, app.config, app.pages.recordings, tools_on_disk(app), app.requests);
}

void show_record_page(App& app)
{
    if (!app.ui)
        return;
    // The new-recording section reads the rows in this very frame.
    if (is<RecState::Idle>(app.rec_state) || is<RecState::Finished>(app.rec_state))
        app.refresh_checks(false);
    const TranscriptionPanelInputs panel = transcription_panel_inputs(app);
    const ToolsOnDisk::SpeechTools* tools = speech_tools_on_disk(panel.tools, app.config.transcription_model);
    const RecordPageInputs inputs{.page = app.pages.record, .config = app.config, .rec_state = app.rec_state,
                                  .sound_test = app.sound_test, .questions = app.questions, .banner = app.banner,
                                  .finished_banner = app.finished_banner, .notices = app.notices,
                                  .transcription_tools_missing = app.config.transcrire_apres_enregistrement &&
                                                                 tools && !tools->ready,
                                  .panel = panel};
    record_page(*app.ui, inputs, app.requests);
}

void show_recordings_page(App& app)
{
    if (!app.ui)
        return;
    recordings_page(*app.ui, app.pages.recordings, app.config, app.requests);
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
    const SettingsPageInputs inputs{.page = app.pages.settings, .config = app.config, .hotkeys = app.hotkeys,
                                    .screens = app.screens, .screen_index = app.screen_index,
                                    .data_folder = app.data_folder, .tools = tools_on_disk(app),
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
    Ui& ui = *app.ui;
    if (!app.obs_path) {
        // One automatic installation per run, whatever becomes of it.
        if (!app.obs_install.auto_started && !app.obs_install.job) {
            app.obs_install.auto_started = true;
            app.start_obs_install();
        }
        card(standard_card(), [&] { obs_setup_card(app, ui); });
        return;
    }
    page_entry(app.page).draw(app);
}
