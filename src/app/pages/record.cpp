// The record page: what follows a recording (the banners, the starting,
// running, stopping and finished sections), the bottom bar while it runs,
// and, while idle or finished, the new-recording section with its setup
// column (session name, meeting software, quality, planned length,
// transcription at the end), its readiness checks and its sound test. The
// choices here live in the App's settings and reach the settings file at the
// next save; only the transcription checkbox saves at once. record_page puts
// the sections together by the recording's state; each draws into the
// current layout, and the frames around them (cards, banners) are its.
#include "app/pages/record.h"

#include "app/pages/page_layout.h"
#include "app/pages/pages.h"
#include "app/text_field.h"
#include "app/ui.h"
#include "app/widgets.h"
#include "recorder/health.h"
#include "recorder/readiness.h"
#include "session/names.h"
#include "text/number_text.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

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

void session_name_card(const RecordPageInputs& in, Ui& ui)
{
    section_heading(ui, "NOM DE LA SESSION (FACULTATIF)");
    text_field(ui, "nom_formation", in.page.session_name, "réunion d'équipe");
    if (in.today_folder)
        wrapped_text_at(ui, "Rangé dans : " + in.today_folder->string(), 15, current_palette().muted);
}

void visio_combo(StoredChoice<VisioKind>& visio, Ui& ui)
{
    row_label(ui, "Logiciel de visio");
    ImGui::SetNextItemWidth(240);
    const bool open = ImGui::BeginCombo("##visio", std::string(choice_of(visio).label).c_str());
    ui.probe.note_last_item("Logiciel de visio");
    if (!open)
        return;
    for (const Choice<VisioKind>& choice : VISIO_CHOICES) {
        const std::string label(choice.label);
        if (ImGui::Selectable(label.c_str(), choice.value == visio))
            visio = choice.value;
        ui.probe.note_last_item(label);
    }
    ImGui::EndCombo();
}

void quality_combo(StoredChoice<Quality>& quality, Ui& ui)
{
    row_label(ui, "Qualité");
    ImGui::SetNextItemWidth(300);
    const bool open = ImGui::BeginCombo("##qualite", quality_label(quality, QualityLabelStyle::Combo).c_str());
    ui.probe.note_last_item("Qualité");
    if (!open)
        return;
    for (const Choice<Quality>& choice : QUALITY_CHOICES) {
        const std::string label = quality_label(choice.value, QualityLabelStyle::Combo);
        if (ImGui::Selectable(label.c_str(), choice.value == quality))
            quality = choice.value;
        ui.probe.note_last_item(label);
    }
    ImGui::EndCombo();
}

void duration_slider(Quality quality, float& planned_hours, Ui& ui)
{
    row_label(ui, "Durée prévue");
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderFloat("##duree", &planned_hours, 0.5f, 12.0f, "%.1f h", ImGuiSliderFlags_AlwaysClamp))
        planned_hours = std::clamp(std::round(planned_hours * 10) / 10, 0.5f, 12.0f); // steps of 0.1
    ui.probe.note_last_item("Durée prévue");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text_at(ui, disk_estimate_label(quality, planned_hours), 15, current_palette().muted);
}

void meeting_settings_card(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    const Palette& p = current_palette();
    visio_combo(in.config.visio, ui);
    wrapped_text_at(ui, choice_of(in.config.visio).note, 15, p.muted);
    quality_combo(in.config.quality, ui);
    duration_slider(in.config.quality, in.page.planned_hours, ui);

    const char* transcribe_label = "Transcrire à la fin de l'enregistrement";
    if (ImGui::Checkbox(transcribe_label, &in.config.transcrire_apres_enregistrement))
        requests.push_back(SaveSettings{});
    ui.probe.note_last_item(transcribe_label);
    if (in.config.transcrire_apres_enregistrement && in.transcription_tools_missing)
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

void check_row(const CheckRow& row, const RecordPageInputs& in, AppRequests& requests, Ui& ui)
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
            in.config.quality = Quality::Economique; // in memory; saved with the next settings save
            requests.push_back(RefreshChecks{});
        }
        break;
    case CheckFix::NotificationSettings:
        if (fix_button("Ouvrir les réglages"))
            requests.push_back(OpenNotificationSettings{});
        break;
    case CheckFix::NoFix:
        break;
    }
    ImGui::Unindent(hanging);
}

void checks_list(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    // A refresh caused by a click shows from the next frame.
    const std::vector<CheckRow>& rows = in.checks;
    for (size_t i = 0; i < rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        check_row(rows[i], in, requests, ui);
        ImGui::PopID();
    }
    const char* headset_label = "J'utilise un casque avec micro";
    if (ImGui::Checkbox(headset_label, &in.page.uses_headset))
        requests.push_back(RefreshChecks{});
    ui.probe.note_last_item(headset_label);
}

void sound_test_body(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    const Palette& p = current_palette();
    wrapped_text_at(ui, "Parlez dans votre micro et faites jouer un son de la réunion, puis réécoutez le résultat.", 15,
                    p.muted);
    if (probed_button(ui, "Faire un essai de 10 secondes"))
        requests.push_back(StartRecording{.sound_test = true});
    if (!in.sound_test.file)
        return;
    if (in.sound_test.mic_heard)
        wrapped_text_at(ui, "Votre micro a bien été entendu.", 15, p.green);
    else
        wrapped_text_at(ui,
                        "Votre micro n'a pas été entendu : parlez plus fort ou vérifiez qu'il est branché et non "
                        "coupé.",
                        15, p.red);
    if (in.sound_test.meeting_heard)
        wrapped_text_at(ui, "Le son de la réunion a bien été entendu.", 15, p.green);
    else
        wrapped_text_at(ui,
                        "Aucun son de la réunion entendu : lancez un son ou vérifiez le volume (c'est normal si "
                        "personne ne parle).",
                        15, p.orange);
    if (probed_button(ui, "Réécouter l'essai"))
        requests.push_back(OpenFile{*in.sound_test.file});
}

void record_setup_column(bool enabled, const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    ImGui::BeginDisabled(!enabled);
    card(standard_card(), [&] { session_name_card(in, ui); });
    vertical_space(8);
    card(standard_card(), [&] { meeting_settings_card(in, requests, ui); });
    ImGui::EndDisabled();
}

void checks_section(bool all_ready, const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    if (all_ready)
        all_ready_row(ui);
    const char* title = all_ready ? "Voir les vérifications" : "Vérifications avant de démarrer";
    if (collapsible(ui, title, "checks", !all_ready))
        checks_list(in, requests, ui);
}

void sound_test_section(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    if (collapsible(ui, "Essai du son (10 secondes)", "sound_test", false))
        sound_test_body(in, requests, ui);
}

constexpr ImU32 rgb(uint32_t value)
{
    return IM_COL32((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 0xFF);
}

constexpr ImU32 RECORDING_PANEL_FILL = rgb(0x821A22);
constexpr ImU32 WARNING_BANNER_FILL = rgb(0x6E4200);
constexpr ImU32 PALE_PINK = rgb(0xEBC8C8);
constexpr float STATUS_TEXT_SIZE = 17;
constexpr float TILES_WIDTH = 288; // three icon tiles of 96
constexpr auto FLASH_DURATION = std::chrono::seconds(6);

CardStyle framed(uint32_t fill_light, uint32_t fill_dark, uint32_t border_light, uint32_t border_dark)
{
    const bool dark = dark_mode();
    return CardStyle{rgb(dark ? fill_dark : fill_light), rgb(dark ? border_dark : border_light), 10, 12};
}

// A spinner and a text beside it, centred on the same line.
void spinner_label_row(std::string_view text, Ui& ui)
{
    spinner(ui);
    ImGui::SameLine();
    text_at(ui, text, STATUS_TEXT_SIZE, current_palette().text);
}

void clock_line(Ui& ui, const std::string& text)
{
    ImFont* font = ui.fonts.font_at(34, FontFace::Monospace);
    if (font)
        ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, WHITE);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    if (font)
        ImGui::PopFont();
    ui.probe.note_text(text);
}

void recording_panel_title(bool sound_test, Ui& ui)
{
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(22, 22));
    const ImVec2 centre(min.x + 11, min.y + 11);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddCircleFilled(centre, 9, current_palette().red, 24);
    draw_list->AddCircle(centre, 10.5f, WHITE, 24, 1.5f);
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    text_at(ui, sound_test ? "ESSAI DU SON EN COURS" : "ENREGISTREMENT EN COURS", 15, WHITE);
}

void recording_controls(Questions& questions, AppRequests& requests, Ui& ui)
{
    const Palette& p = current_palette();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float space = centring_space(ImGui::GetContentRegionAvail().x, 2 * spacing + TILES_WIDTH);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);
    if (icon_tile_button(ui, Icon::Flag, "Marquer", p.accent))
        requests.push_back(MarkMoment{});
    ImGui::SameLine();
    if (icon_tile_button(ui, Icon::UserPlus, "Intervenant", p.accent))
        requests.push_back(MarkGuest{});
    ImGui::SameLine();
    // The end-of-session question asks before anything stops.
    if (icon_tile_button(ui, Icon::CircleStop, "Arrêter", p.red))
        questions.stop = true;
}

CardStyle amber_banner_style()
{
    return framed(0xFFF5DB, 0x463008, 0xF0C86E, 0x825A14);
}

CardStyle red_banner_style()
{
    return framed(0xFDECEC, 0x461618, 0xEBA0A0, 0x823236);
}

CardStyle finished_card_style()
{
    return framed(0xE7F6ED, 0x183E28, 0x96CDAA, 0x286E46);
}

CardStyle recording_panel_style()
{
    return CardStyle{RECORDING_PANEL_FILL, std::nullopt, 10, 14};
}

CardStyle warning_banner_style()
{
    return CardStyle{WARNING_BANNER_FILL, std::nullopt, 10, 12};
}

void finished_banner_card(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    if (!in.finished_banner)
        return;
    const FinishedBanner banner = *in.finished_banner;
    ImGui::PushID("finished_banner");
    wrapped_text_at(ui, banner.text, 15, current_palette().text);
    if (probed_button(ui, "Ouvrir le dossier"))
        requests.push_back(RevealFile{banner.folder});
    ImGui::SameLine();
    if (probed_button(ui, "Fermer ce message"))
        in.finished_banner.reset();
    ImGui::PopID();
}

void message_banner_card(const RecordPageInputs& in, Ui& ui)
{
    if (!in.banner)
        return;
    ImGui::PushID("message_banner");
    wrapped_text_at(ui, *in.banner, 15, current_palette().red);
    if (probed_button(ui, "Fermer ce message"))
        in.banner.reset();
    ImGui::PopID();
}

void status_spinner_row(std::string_view text, Ui& ui)
{
    spinner_label_row(text, ui);
}

void stopping_row(Ui& ui)
{
    spinner_label_row("Fin de l'enregistrement… ne fermez pas la fenêtre.", ui);
}

void recording_panel(bool sound_test, std::chrono::seconds elapsed, uint64_t output_bytes, Ui& ui)
{
    recording_panel_title(sound_test, ui);
    clock_line(ui, clock_text(elapsed));
    text_at(ui, format_size(output_bytes), 15, PALE_PINK);
}

void level_meters_card(const InputLevels& levels, Ui& ui)
{
    level_meter(ui, "Son de la réunion", levels.desktop);
    level_meter(ui, "Votre micro", levels.mic);
    if (levels.app)
        level_meter(ui, "Son de l'application", levels.app);
}

void recording_warning_banner(HealthWarning code, Ui& ui)
{
    wrapped_text_at(ui, recording_warning_text(code), 15, WHITE);
}

void recording_finished_card(const std::filesystem::path& video, AppRequests& requests, Ui& ui)
{
    const Palette& p = current_palette();
    ImGui::PushID("recording_finished");
    text_at(ui, "Enregistrement terminé", 18, p.text);
    wrapped_text_at(ui, video.string(), 15, p.muted);
    if (probed_button(ui, "Ouvrir le dossier"))
        requests.push_back(RevealFile{video});
    ImGui::PopID();
}

} // namespace

bool flash_visible(AppClock::time_point set_at, AppClock::time_point now)
{
    if (now < set_at)
        return true;
    return std::chrono::duration_cast<std::chrono::seconds>(now - set_at) < FLASH_DURATION;
}

void recording_bar(Ui& ui, const RecordingBarInputs& in, AppRequests& requests)
{
    const Palette& p = current_palette();
    recording_controls(in.questions, requests, ui);
    if (in.flash && flash_visible(in.flash->at, in.now))
        centred_line(ui, in.flash->text, 15, p.green);
    if (in.hotkeys_listening)
        centred_line(ui,
                     "Raccourcis : " + in.config.marker_hotkey + " marque un moment, " + in.config.guest_hotkey +
                         " note un nouvel intervenant",
                     12.5f, p.muted);
}

namespace {

// The start button, the setup column, the checks and the sound test.
void new_recording_section(const RecordPageInputs& in, AppRequests& requests, Ui& ui)
{
    const Palette& p = current_palette();
    text_at(ui, "Nouvel enregistrement", 22, p.text);
    vertical_space(4);
    const bool blocked = std::any_of(in.checks.begin(), in.checks.end(),
                                     [](const CheckRow& row) { return row.level == CheckLevel::Blocking; });
    if (blocked)
        wrapped_text_at(ui, "Réglez d'abord les points rouges ci-dessous pour pouvoir démarrer.", 15, p.red);
    if (action_button(ui, "Démarrer l'enregistrement", p.red, !blocked)) {
        if (in.config.ask_consent)
            in.questions.consent = true; // the consent question starts the recording
        else
            requests.push_back(StartRecording{.sound_test = false});
    }
    vertical_space(10);
    record_setup_column(true, in, requests, ui);
    vertical_space(8);
    const bool all_ready = std::all_of(in.checks.begin(), in.checks.end(),
                                       [](const CheckRow& row) { return row.level == CheckLevel::Ready; });
    card(standard_card(), [&] { checks_section(all_ready, in, requests, ui); });
    vertical_space(8);
    card(standard_card(), [&] { sound_test_section(in, requests, ui); });
}

} // namespace

void record_page(Ui& ui, const RecordPageInputs& in, AppRequests& requests)
{
    if (in.finished_banner) {
        card(amber_banner_style(), [&] { finished_banner_card(in, requests, ui); });
        vertical_space(8);
    }
    if (in.banner) {
        card(red_banner_style(), [&] { message_banner_card(in, ui); });
        vertical_space(8);
    }

    const RecState& state = in.rec_state;
    if (const auto* starting = get_if<RecState::Starting>(state)) {
        card(standard_card(), [&] { status_spinner_row(starting->text, ui); });
        vertical_space(8);
    } else if (const auto* running = get_if<RecState::Running>(state)) {
        const RecordingStatus& status = running->status;
        card(recording_panel_style(), [&] {
            recording_panel(in.sound_test.running, std::chrono::duration_cast<std::chrono::seconds>(status.elapsed),
                            status.bytes, ui);
        });
        vertical_space(8);
        card(standard_card(), [&] { level_meters_card(status.levels, ui); });
        for (HealthWarning code : status.warnings) {
            vertical_space(6);
            card(warning_banner_style(), [&] { recording_warning_banner(code, ui); });
        }
        vertical_space(8);
    } else if (is<RecState::Stopping>(state)) {
        card(standard_card(), [&] { stopping_row(ui); });
        vertical_space(8);
    } else if (const auto* finished = get_if<RecState::Finished>(state)) {
        card(finished_card_style(), [&] { recording_finished_card(finished->video, requests, ui); });
        vertical_space(10);
        transcription_panel(ui, in.panel, requests, finished->video);
    }

    for (const std::string& notice : in.notices)
        wrapped_text_at(ui, "Attention : " + notice, 15, current_palette().orange);

    if (is<RecState::Idle>(state) || is<RecState::Finished>(state))
        new_recording_section(in, requests, ui);
}
