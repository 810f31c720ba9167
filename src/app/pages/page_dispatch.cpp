// The central panel: the OBS preparation screen while no OBS is known,
// otherwise the page the user chose, and the record page's composition by
// the recording's state.
#include "app/app_steps.h"
#include "app/pages/page_layout.h"
#include "app/pages/pages.h"
#include "app/pages/record_sections.h"
#include "recorder/health.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace {

void obs_install_progress_row(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    if (app.obs_install_progress && app.obs_install_progress->second != 0) {
        const double ratio = static_cast<double>(app.obs_install_progress->first) /
                             static_cast<double>(app.obs_install_progress->second);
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
    if (!app.obs_install) {
        bool clicked = false;
        if (app.obs_install_error) {
            wrapped_text_at(ui, *app.obs_install_error, 15, p.red);
            vertical_space(4);
            clicked = action_button(ui, "Réessayer le téléchargement", p.red, true);
        } else {
            clicked = action_button(ui, "Télécharger OBS", p.red, true);
        }
        if (clicked)
            app.start_obs_install();
        return;
    }
    obs_install_progress_row(app, ui);
    wrapped_text_at(ui, "Merci de patienter, ne fermez pas la fenêtre.", 15, p.muted);
}

// The start button, the setup column, the checks and the sound test.
void new_recording_section(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    text_at(ui, "Nouvel enregistrement", 22, p.text);
    vertical_space(4);
    app.refresh_checks(false);
    const bool blocked = std::any_of(app.checks.begin(), app.checks.end(),
                                     [](const CheckRow& row) { return row.level == CheckLevel::Blocking; });
    if (blocked)
        wrapped_text_at(ui, "Réglez d'abord les points rouges ci-dessous pour pouvoir démarrer.", 15, p.red);
    if (action_button(ui, "Démarrer l'enregistrement", p.red, !blocked)) {
        if (app.config.ask_consent)
            app.questions.consent = true; // the consent question starts the recording
        else
            app.start_recording(false);
    }
    vertical_space(10);
    record_setup_column(true, app, ui);
    vertical_space(8);
    app.refresh_checks(false);
    const bool all_ready = std::all_of(app.checks.begin(), app.checks.end(),
                                       [](const CheckRow& row) { return row.level == CheckLevel::Ready; });
    card(standard_card(), [&] { checks_section(all_ready, app, ui); });
    vertical_space(8);
    card(standard_card(), [&] { sound_test_section(app, ui); });
}

} // namespace

void record_page(App& app)
{
    if (!app.ui)
        return;
    Ui& ui = *app.ui;
    if (app.finished_banner) {
        card(amber_banner_style(), [&] { finished_banner_card(app, ui); });
        vertical_space(8);
    }
    if (app.banner) {
        card(red_banner_style(), [&] { message_banner_card(app, ui); });
        vertical_space(8);
    }

    // A copy: a click below may move the recording to another state.
    const RecState state = app.rec_state;
    if (const auto* starting = state.get<RecState::Starting>()) {
        card(standard_card(), [&] { status_spinner_row(starting->text, ui); });
        vertical_space(8);
    } else if (const auto* running = state.get<RecState::Running>()) {
        const RecordingStatus& status = running->status;
        card(recording_panel_style(), [&] {
            recording_panel(app, std::chrono::duration_cast<std::chrono::seconds>(status.elapsed), status.bytes, ui);
        });
        vertical_space(8);
        card(standard_card(), [&] { level_meters_card(status.levels, ui); });
        for (HealthWarning code : status.warnings) {
            vertical_space(6);
            card(warning_banner_style(), [&] { recording_warning_banner(code, ui); });
        }
        vertical_space(8);
    } else if (state.is<RecState::Stopping>()) {
        card(standard_card(), [&] { stopping_row(ui); });
        vertical_space(8);
    } else if (const auto* finished = state.get<RecState::Finished>()) {
        card(finished_card_style(), [&] { recording_finished_card(app, finished->video, ui); });
        vertical_space(10);
        transcription_panel(app, finished->video);
    }

    const std::vector<std::string> notices = app.notices;
    for (const std::string& notice : notices)
        wrapped_text_at(ui, "Attention : " + notice, 15, current_palette().orange);

    if (state.is<RecState::Idle>() || state.is<RecState::Finished>())
        new_recording_section(app, ui);
}

void show_page(App& app)
{
    if (!app.ui)
        return;
    Ui& ui = *app.ui;
    if (!app.obs_path) {
        // One automatic installation per run, whatever becomes of it.
        if (!app.obs_auto_install_started && !app.obs_install) {
            app.obs_auto_install_started = true;
            app.start_obs_install();
        }
        card(standard_card(), [&] { obs_setup_card(app, ui); });
        return;
    }
    switch (static_cast<Page>(app.page)) {
    case Page::Record:
        record_page(app);
        break;
    case Page::Recordings:
        recordings_page(app);
        break;
    case Page::Transcribe:
        transcribe_page(app);
        break;
    case Page::Settings:
        settings_page(app);
        break;
    case Page::Home:
    default:
        home_page(app);
        break;
    }
}
