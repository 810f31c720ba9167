// What follows a recording on the record page (the banners, the starting,
// running, stopping and finished sections) and the bottom bar while it runs.
#include "app/app_steps.h"
#include "app/pages/page_layout.h"
#include "app/pages/record_sections.h"
#include "recorder/health.h"
#include "recorder/readiness.h"
#include "theme/palette.h"

#include <imgui.h>

namespace {

// Packs a 0xRRGGBB value into an opaque ImGui colour: bits 16–23 give red, 8–15 green and 0–7
// blue, with alpha fixed at 0xFF. For example, 0x102030 becomes red 0x10, green 0x20 and blue
// 0x30.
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

// Picks the light or dark fill and border from dark_mode() at each call, so the style follows the
// theme of the current frame. The three framed banner styles share the trailing values 10 and 12.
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
    // The monospace face keeps the running clock's digits from shifting width. When the font cache
    // has no such face, the text uses the current font, and the pop runs only if the push did.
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

void recording_panel_title(const App& app, Ui& ui)
{
    // The dummy reserves a 22×22 square at the cursor, and the dot is painted into it afterwards:
    // a filled circle of radius 9 at its middle (11, 11), ringed by a 1.5-wide circle of radius
    // 10.5.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(22, 22));
    const ImVec2 centre(min.x + 11, min.y + 11);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddCircleFilled(centre, 9, current_palette().red, 24);
    draw_list->AddCircle(centre, 10.5f, WHITE, 24, 1.5f);
    ImGui::SameLine();
    // Lowers the title 2 pixels so it sits level with the dot beside it.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    text_at(ui, app.is_sound_test ? "ESSAI DU SON EN COURS" : "ENREGISTREMENT EN COURS", 15, WHITE);
}

void recording_controls(App& app, Ui& ui)
{
    const Palette& p = current_palette();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Centres the three tiles as one block: TILES_WIDTH plus the two gaps between them. With an
    // item spacing of 8, that block is 304 wide.
    const float space = centring_space(ImGui::GetContentRegionAvail().x, 2 * spacing + TILES_WIDTH);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);
    // The two marker tiles send their command to the recorder at once on click.
    if (icon_tile_button(ui, Icon::Flag, "Marquer", p.accent))
        app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerMoment{}});
    ImGui::SameLine();
    if (icon_tile_button(ui, Icon::UserPlus, "Intervenant", p.accent))
        app.send_recorder_command(RecorderCommand{RecorderCommand::MarkerGuest{}});
    ImGui::SameLine();
    // The end-of-session question asks before anything stops.
    if (icon_tile_button(ui, Icon::CircleStop, "Arrêter", p.red))
        app.questions.stop = true;
}

} // namespace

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

void finished_banner_card(App& app, Ui& ui)
{
    if (!app.finished_banner)
        return;
    // Works from a copy, so the text and folder used below stay valid whatever happens to
    // app.finished_banner during this frame.
    const FinishedBanner banner = *app.finished_banner;
    // The ID scope keeps these button labels apart from the same labels elsewhere, such as "Fermer
    // ce message" in message_banner_card and "Ouvrir le dossier" in recording_finished_card.
    ImGui::PushID("finished_banner");
    wrapped_text_at(ui, banner.text, 15, current_palette().text);
    // The button is drawn even when no reveal_in_explorer service is set; a click then does
    // nothing.
    if (probed_button(ui, "Ouvrir le dossier") && app.services.reveal_in_explorer)
        app.services.reveal_in_explorer(banner.folder);
    ImGui::SameLine();
    if (probed_button(ui, "Fermer ce message"))
        app.finished_banner.reset();
    ImGui::PopID();
}

void message_banner_card(App& app, Ui& ui)
{
    if (!app.banner)
        return;
    ImGui::PushID("message_banner");
    wrapped_text_at(ui, *app.banner, 15, current_palette().red);
    if (probed_button(ui, "Fermer ce message"))
        app.banner.reset();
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

void recording_panel(const App& app, std::chrono::seconds elapsed, uint64_t output_bytes, Ui& ui)
{
    recording_panel_title(app, ui);
    clock_line(ui, clock_text(elapsed));
    text_at(ui, format_size(output_bytes), 15, PALE_PINK);
}

void level_meters_card(const InputLevels& levels, Ui& ui)
{
    level_meter(ui, "Son de la réunion", levels.desktop);
    level_meter(ui, "Votre micro", levels.mic);
    // The application meter appears only when levels.app tests true, while the meeting and
    // microphone meters always show.
    if (levels.app)
        level_meter(ui, "Son de l'application", levels.app);
}

void recording_warning_banner(HealthWarning code, Ui& ui)
{
    wrapped_text_at(ui, recording_warning_text(code), 15, WHITE);
}

void recording_finished_card(App& app, const std::filesystem::path& video, Ui& ui)
{
    const Palette& p = current_palette();
    ImGui::PushID("recording_finished");
    text_at(ui, "Enregistrement terminé", 18, p.text);
    wrapped_text_at(ui, video.string(), 15, p.muted);
    if (probed_button(ui, "Ouvrir le dossier") && app.services.reveal_in_explorer)
        app.services.reveal_in_explorer(video);
    ImGui::PopID();
}

bool flash_visible(AppClock::time_point set_at, AppClock::time_point now)
{
    // A clock that went backwards keeps the flash showing instead of producing a negative age.
    if (now < set_at)
        return true;
    // duration_cast truncates toward zero, so an age of 5.999 s counts as 5 and the flash still
    // shows.
    return std::chrono::duration_cast<std::chrono::seconds>(now - set_at) < FLASH_DURATION;
}

void recording_bar(App& app)
{
    // Without a Ui, the bar draws nothing.
    if (!app.ui)
        return;
    Ui& ui = *app.ui;
    const Palette& p = current_palette();
    recording_controls(app, ui);
    // The flash is not cleared here; once it is six whole seconds old, it simply stops being
    // drawn.
    if (app.flash && flash_visible(app.flash->at, app.now()))
        centred_line(ui, app.flash->text, 15, p.green);
    // The hint appears when either listener exists, and it names both hotkeys from config even if
    // only one of them is listening.
    if (app.marker_listener || app.guest_listener)
        centred_line(ui,
                     "Raccourcis : " + app.config.marker_hotkey + " marque un moment, " + app.config.guest_hotkey +
                         " note un nouvel intervenant",
                     12.5f, p.muted);
}
