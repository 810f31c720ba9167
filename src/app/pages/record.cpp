// The record page's setup column (session name, meeting software, quality,
// planned length, transcription at the end), its readiness checks and its
// sound test. The choices here live in the App and reach the settings file
// at the next save; only the transcription checkbox saves at once.
#include "app/pages/page_layout.h"
#include "app/pages/record_sections.h"
#include "app/text_field.h"
#include "files/folders.h"
#include "recorder/readiness.h"
#include "session/names.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<const char*, 8> VISIO_LABELS = {
    "Zoom",         "Teams (nouvelle version)", "Teams (version classique)", "Teams dans le navigateur",
    "Google Meet",  "Webex",                    "Discord",                   "Autre",
};
constexpr std::array<const char*, 3> QUALITY_LABELS = {"Économique", "Standard", "Haute qualité"};

constexpr float DOT_AREA_WIDTH = 16;
constexpr float DOT_AREA_HEIGHT = 18;
constexpr float DOT_RADIUS = 6;

ImU32 check_level_colour(CheckLevel level)
{
    const Palette& p = current_palette();
    switch (level) {
    case CheckLevel::Ready:
        return p.green;
    case CheckLevel::Warning:
        return p.orange;
    case CheckLevel::Blocking:
        break;
    }
    return p.red;
}

// A label, then the control on the same line.
void row_label(Ui& ui, std::string_view label)
{
    ImGui::AlignTextToFramePadding();
    text_at(ui, label, 15, current_palette().text);
    ImGui::SameLine();
}

// A section in the accent colour whose open state is kept under `id`,
// whatever its title; `initially_open` applies at its first display.
bool collapsible(Ui& ui, std::string_view title, const char* id, bool initially_open)
{
    ImGui::PushStyleColor(ImGuiCol_Text, current_palette().accent);
    ImGui::SetNextItemOpen(initially_open, ImGuiCond_Once);
    const std::string label = std::string(title) + "###" + id;
    const bool open = ImGui::CollapsingHeader(label.c_str());
    ImGui::PopStyleColor();
    ui.probe.note_last_item(title);
    return open;
}

void session_name_card(App& app, Ui& ui)
{
    section_heading(ui, "NOM DE LA SESSION (FACULTATIF)");
    text_field(ui, "nom_formation", app.session_name, "réunion d'équipe");
    if (auto folder = effective_recordings_dir(app.config.recordings_dir))
        wrapped_text_at(ui, "Rangé dans : " + day_folder(*folder).string(), 15, current_palette().muted);
}

void visio_combo(uint8_t& visio_index, Ui& ui)
{
    row_label(ui, "Logiciel de visio");
    ImGui::SetNextItemWidth(240);
    const size_t current = std::min<size_t>(visio_index, VISIO_LABELS.size() - 1);
    const bool open = ImGui::BeginCombo("##visio", VISIO_LABELS[current]);
    ui.probe.note_last_item("Logiciel de visio");
    if (!open)
        return;
    for (size_t i = 0; i < VISIO_LABELS.size(); ++i) {
        if (ImGui::Selectable(VISIO_LABELS[i], i == visio_index))
            visio_index = static_cast<uint8_t>(i);
        ui.probe.note_last_item(VISIO_LABELS[i]);
    }
    ImGui::EndCombo();
}

void quality_combo(uint8_t& quality_index, Ui& ui)
{
    row_label(ui, "Qualité");
    ImGui::SetNextItemWidth(300);
    const bool open = ImGui::BeginCombo("##qualite", quality_choice_label(quality_index).c_str());
    ui.probe.note_last_item("Qualité");
    if (!open)
        return;
    for (uint8_t i = 0; i < QUALITY_LABELS.size(); ++i) {
        const std::string label = quality_choice_label(i);
        if (ImGui::Selectable(label.c_str(), i == quality_index))
            quality_index = i;
        ui.probe.note_last_item(label);
    }
    ImGui::EndCombo();
}

void duration_slider(uint8_t quality_index, float& planned_hours, Ui& ui)
{
    row_label(ui, "Durée prévue");
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##duree", &planned_hours, 0.5f, 12.0f, "%.1f h", ImGuiSliderFlags_AlwaysClamp))
        planned_hours = std::clamp(std::round(planned_hours * 10) / 10, 0.5f, 12.0f); // steps of 0.1
    ui.probe.note_last_item("Durée prévue");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text_at(ui, disk_estimate_label(quality_at(quality_index), planned_hours), 15, current_palette().muted);
}

void meeting_settings_card(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    visio_combo(app.visio_index, ui);
    wrapped_text_at(ui, visio_note(app.visio_index), 15, p.muted);
    quality_combo(app.quality_index, ui);
    duration_slider(app.quality_index, app.planned_hours, ui);

    const char* transcribe_label = "Transcrire à la fin de l'enregistrement";
    if (ImGui::Checkbox(transcribe_label, &app.config.transcrire_apres_enregistrement))
        app.save_settings();
    ui.probe.note_last_item(transcribe_label);
    if (app.config.transcrire_apres_enregistrement && !app.transcription_tools_ready())
        wrapped_text_at(ui,
                        "La première fois, les outils de transcription seront à télécharger : un bouton vous le "
                        "proposera à la fin.",
                        15, p.muted);
}

void all_ready_row(Ui& ui)
{
    dot(ImVec2(DOT_AREA_WIDTH, DOT_AREA_HEIGHT), DOT_RADIUS, current_palette().green);
    ImGui::SameLine();
    text_at(ui, "Tout est prêt pour enregistrer.", 15, current_palette().text);
}

void check_row(const CheckRow& row, App& app, Ui& ui)
{
    const Palette& p = current_palette();
    // One row that wraps like a paragraph; its lines go on after the dot.
    const float row_left = ImGui::GetCursorPosX();
    dot(ImVec2(DOT_AREA_WIDTH, DOT_AREA_HEIGHT), DOT_RADIUS, check_level_colour(row.level));
    ImGui::SameLine();
    const float hanging = ImGui::GetCursorPosX() - row_left;
    ImGui::Indent(hanging);
    flow_text(ui, row.title, 15, p.text);
    ImGui::SameLine();
    flow_text(ui, row.text, 15, p.muted);
    auto fix_button = [&](const char* label) {
        flow_next_item(ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x);
        return probed_button(ui, label);
    };
    switch (row.fix) {
    case CheckFix::EconomicQuality:
        if (fix_button("Choisir la qualité économique")) {
            app.quality_index = 0; // in memory; saved with the next settings save
            app.refresh_checks(true);
        }
        break;
    case CheckFix::NotificationSettings:
        if (fix_button("Ouvrir les réglages") && app.services.open_notification_settings)
            app.services.open_notification_settings();
        break;
    case CheckFix::NoFix:
        break;
    }
    ImGui::Unindent(hanging);
}

void checks_list(App& app, Ui& ui)
{
    // A refresh caused by a click shows from the next frame.
    const std::vector<CheckRow> rows = app.checks;
    for (size_t i = 0; i < rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        check_row(rows[i], app, ui);
        ImGui::PopID();
    }
    const char* headset_label = "J'utilise un casque avec micro";
    if (ImGui::Checkbox(headset_label, &app.uses_headset))
        app.refresh_checks(true);
    ui.probe.note_last_item(headset_label);
}

void sound_test_body(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    wrapped_text_at(ui, "Parlez dans votre micro et faites jouer un son de la réunion, puis réécoutez le résultat.", 15,
                    p.muted);
    if (probed_button(ui, "Faire un essai de 10 secondes"))
        app.start_recording(true);
    if (!app.sound_test_file)
        return;
    if (app.mic_heard)
        wrapped_text_at(ui, "Votre micro a bien été entendu.", 15, p.green);
    else
        wrapped_text_at(ui,
                        "Votre micro n'a pas été entendu : parlez plus fort ou vérifiez qu'il est branché et non "
                        "coupé.",
                        15, p.red);
    if (app.meeting_heard)
        wrapped_text_at(ui, "Le son de la réunion a bien été entendu.", 15, p.green);
    else
        wrapped_text_at(ui,
                        "Aucun son de la réunion entendu : lancez un son ou vérifiez le volume (c'est normal si "
                        "personne ne parle).",
                        15, p.orange);
    if (probed_button(ui, "Réécouter l'essai") && app.sound_test_file && app.services.open_with_default_program)
        app.services.open_with_default_program(*app.sound_test_file);
}

} // namespace

std::string quality_choice_label(uint8_t quality_index)
{
    const Quality quality = quality_at(quality_index);
    const auto per_hour = static_cast<uint64_t>(std::llround(recording_bytes_per_second(quality) * 3600.0));
    return std::string(QUALITY_LABELS[static_cast<size_t>(quality)]) + " (environ " + format_size(per_hour) +
           " par heure)";
}

std::string_view visio_note(uint8_t visio_index)
{
    switch (visio_index) {
    case 0:
        return "Le son de Zoom est enregistré seul, sans les notifications de l'ordinateur.";
    case 1:
        return "Avec la nouvelle version de Teams, le son ne peut pas être isolé : tout le son de l'ordinateur sera "
               "enregistré, notifications comprises. Activez « Ne pas déranger » dans Windows.";
    default:
        return "Tout le son de l'ordinateur sera enregistré, notifications comprises. Activez « Ne pas déranger » "
               "dans Windows. (Cette configuration n'a pas encore été essayée.)";
    }
}

void record_setup_column(bool enabled, App& app, Ui& ui)
{
    ImGui::BeginDisabled(!enabled);
    card(standard_card(), [&] { session_name_card(app, ui); });
    vertical_space(8);
    card(standard_card(), [&] { meeting_settings_card(app, ui); });
    ImGui::EndDisabled();
}

void checks_section(bool all_ready, App& app, Ui& ui)
{
    if (all_ready)
        all_ready_row(ui);
    const char* title = all_ready ? "Voir les vérifications" : "Vérifications avant de démarrer";
    if (collapsible(ui, title, "checks", !all_ready))
        checks_list(app, ui);
}

void sound_test_section(App& app, Ui& ui)
{
    if (collapsible(ui, "Essai du son (10 secondes)", "sound_test", false))
        sound_test_body(app, ui);
}
