// Réglages: the tab list, the frame around each tab's cards, and the
// Général, Affichage and Audio tabs.
#include "app/pages/settings.h"

#include "app/pages/pages.h"
#include "app/widgets.h"
#include "text/unicode_text.h"
#include "theme/palette.h"
#include "theme/theme.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace {

// A display-size choice: `size` is the zoom it sets and the number shown, in percent, in its
// button label.
struct DisplayPreset {
    std::string_view name;
    float size;
};
constexpr std::array<DisplayPreset, 3> DISPLAY_PRESETS = {{{"Compact", 0.85f}, {"Normal", 1.0f}, {"Grand", 1.25f}}};

constexpr float ZOOM_STEP = 0.05f;

void strong_text(Ui& ui, std::string_view text)
{
    label_text(ui, text, current_palette().text);
}

void muted_text(Ui& ui, std::string_view text)
{
    label_text(ui, text, current_palette().muted);
}

// A button as wide as its label, for the rows of choices.
ImVec2 fitted_size(std::string_view label)
{
    return ImVec2(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x, 0);
}

// The zoom goes both to the config and to the Ui, so the new size shows in the same frame; callers
// decide when to push SaveSettings.
void set_zoom(Ui& ui, Config& config, float value)
{
    config.ui_scale = value;
    ui.zoom = value;
}

using CardDraw = void (*)(Ui&, const SettingsPageInputs&, AppRequests&);

// Each card in the standard frame, 8 points below the one before.
void tab_cards(Ui& ui, const SettingsPageInputs& in, AppRequests& requests, std::initializer_list<CardDraw> cards)
{
    // Each card draws in its own ImGui ID scope, numbered by its place in the list, so two cards
    // of one tab may reuse widget labels without ID clashes; spacing goes only between cards.
    int i = 0;
    for (CardDraw draw_card : cards) {
        if (i > 0)
            vertical_space(8);
        ImGui::PushID(i++);
        card(standard_card(), [&] { draw_card(ui, in, requests); });
        ImGui::PopID();
    }
}

void general_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {general_tab_card, data_folder_card});
}

void display_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {display_tab_card});
}

void audio_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {audio_tab_card});
}

void recording_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {recording_tab_card, zoom_auto_record_card});
}

void transcription_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    transcription_tab(ui, in.config, in.tools, requests);
}

void transcription_settings_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {transcription_tab_card});
}

void hotkeys_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {marker_hotkey_card, guest_hotkey_card});
}

void about_tab(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    tab_cards(ui, in, requests, {about_tab_card});
}

struct SettingsTabEntry {
    SettingsTab tab;
    std::string_view name;
    CardDraw draw; // the tab's content, under its name
};

// In the order of the list.
constexpr std::array<SettingsTabEntry, 7> SETTINGS_TABS{{
    {SettingsTab::General, "Général", general_tab},
    {SettingsTab::Display, "Affichage", display_tab},
    {SettingsTab::Audio, "Audio", audio_tab},
    {SettingsTab::Recording, "Enregistrement", recording_tab},
    {SettingsTab::Transcription, "Transcription", transcription_settings_tab},
    {SettingsTab::Hotkeys, "Raccourcis clavier", hotkeys_tab},
    {SettingsTab::About, "À propos", about_tab},
}};

// Clicking an entry writes its tab straight into `settings_tab`. Each entry is a 150 by 30
// selectable with centred text, the selected one tinted with the accent colour.
void settings_tab_list(Ui& ui, SettingsTab& settings_tab)
{
    const Palette& p = current_palette();
    ImFont* font = ui.fonts.font_at(14.5f);
    // Without a font at that size the list uses the current font; PopFont below is guarded the
    // same way so the font stack stays balanced.
    if (font)
        ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (const SettingsTabEntry& entry : SETTINGS_TABS) {
        const bool selected = settings_tab == entry.tab;
        if (selected)
            ImGui::PushStyleColor(ImGuiCol_Text, p.accent);
        if (probed_selectable(ui, entry.name, selected, ImVec2(150, 30)))
            settings_tab = entry.tab;
        if (selected)
            ImGui::PopStyleColor();
    }
    ImGui::PopStyleVar();
    if (font)
        ImGui::PopFont();
}

void settings_tab_content(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    // A value the table lacks shows the last tab.
    const auto found = std::ranges::find(SETTINGS_TABS, in.page.tab, &SettingsTabEntry::tab);
    const SettingsTabEntry& tab = found != SETTINGS_TABS.end() ? *found : SETTINGS_TABS.back();
    label_text(ui, tab.name, current_palette().text, 20);
    vertical_space(4);
    tab.draw(ui, in, requests);
}

// One audio-device choice: its label, then the combo. True when the user
// chose an item in this frame, even the one already chosen.
bool device_combo(Ui& ui, std::string_view label, std::string_view id, std::span<const AudioDevice> devices,
                  std::optional<std::string>& stored)
{
    strong_text(ui, label);
    bool changed = false;
    const float width = std::min(ImGui::GetContentRegionAvail().x, 460.0f);
    if (probed_combo(ui, id, device_display_name(stored, devices), width)) {
        // `changed` is only touched by device_combo_items while the popup is open, so a closed
        // combo always reports false.
        device_combo_items(devices, stored, changed, &ui.probe);
        ImGui::EndCombo();
    }
    return changed;
}

} // namespace

// A combo box noted in the probe under its id and under the text it shows,
// whether or not it opens.
bool probed_combo(Ui& ui, std::string_view id, const std::string& preview, float width)
{
    // The rectangle is taken before BeginCombo moves the cursor: `width` wide and one frame high
    // from the item's corner, recorded twice in the probe, under the id and under the preview.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(width);
    const std::string imgui_id = "##" + std::string(id);
    const bool open = ImGui::BeginCombo(imgui_id.c_str(), preview.c_str());
    if (ui.probe.enabled) {
        ui.probe.items.push_back(ProbedItem{std::string(id), min, max});
        ui.probe.items.push_back(ProbedItem{preview, min, max});
    }
    return open;
}

// ---- Rules ----

std::string percent_formatter(float value)
{
    // Rounds to the nearest whole percent: 0.85 gives "85 %", 1.254 gives "125 %", so the field
    // may look rounder than the zoom it shows.
    return std::to_string(std::lround(static_cast<double>(value) * 100.0)) + " %";
}

std::optional<float> percent_parser(std::string_view text)
{
    // Worked example: " 85 %" trims to "85 %", loses the "%" to give "85 ", trims to "85" and
    // gives 0.85; "85 %%" gives the same, while "8 5" stops from_chars early and "+85" fails it,
    // so both are refused.
    text = trim_white_space(text);
    while (!text.empty() && text.back() == '%')
        text.remove_suffix(1);
    text = trim_white_space(text);
    if (text.empty())
        return std::nullopt;
    double number = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    // A value that is not finite would reach the settings file as null and
    // make the whole file unreadable at the next start.
    if (error != std::errc() || stop != end || !std::isfinite(number))
        return std::nullopt;
    return static_cast<float>(number / 100.0);
}

float zoom_on_grid(float value)
{
    // NaN compares false with both bounds, so clamp would pass it through; any non-finite value,
    // infinities included, gives 1.0 instead.
    if (!std::isfinite(value))
        return 1.0f;
    const float clamped = std::clamp(value, ZOOM_MIN, ZOOM_MAX);
    // Worked example, with ZOOM_MIN at 0.8 as settings.h gives it: 1.02 is (1.02 − 0.8) / 0.05 =
    // 4.4 steps, rounded to 4, giving 1.0; 1.03 is 4.6 steps, rounded to 5, giving 1.05.
    const float steps = std::round((clamped - ZOOM_MIN) / ZOOM_STEP);
    return std::clamp(ZOOM_MIN + steps * ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
}

bool display_preset_selected(float ui_scale, float preset)
{
    // A tolerance of 0.01 absorbs float error in the stored zoom; the presets are at least 0.15
    // apart, so at most one shows selected.
    return std::fabs(ui_scale - preset) < 0.01f;
}

// ---- The page ----

void settings_page(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    // Two groups side by side, 6 points apart: the list, then the content. The list writes the
    // clicked tab into in.page.tab before the content reads it, so the new tab draws in the same
    // frame.
    ImGui::BeginGroup();
    settings_tab_list(ui, in.page.tab);
    ImGui::EndGroup();
    ImGui::SameLine(0, 6);
    ImGui::BeginGroup();
    settings_tab_content(ui, in, requests);
    ImGui::EndGroup();
}

// ---- Général ----

void general_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    bool changed = probed_checkbox(ui, "Garder OBS à jour (dernière version stable compatible)",
                                   in.config.auto_update_obs);
    // `|=` rather than `||` keeps every later widget drawn after an earlier one reports a change;
    // one SaveSettings is pushed at the end however many changes there were.
    changed |= probed_checkbox(ui, "Rappeler l'accord du formateur avant chaque enregistrement",
                               in.config.ask_consent);
    vertical_space(4);
    strong_text(ui, "Logiciel de visio par défaut");
    if (probed_combo(ui, "visio-par-defaut", std::string(choice_of(in.config.visio).label), 260)) {
        for (const Choice<VisioKind>& choice : VISIO_CHOICES) {
            const bool selected = in.config.visio == choice.value;
            // Picking the choice already selected changes nothing and does not count as a change.
            if (probed_selectable(ui, choice.label, selected) && !selected) {
                in.config.visio = choice.value;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    muted_text(ui, choice_of(in.config.visio).note);
    if (changed)
        requests.push_back(SaveSettings{});
}

void data_folder_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    strong_text(ui, "Fichiers de Morvela");
    if (!in.data_folder)
        return;
    muted_text(ui, in.data_folder->string());
    if (probed_button(ui, "Ouvrir ce dossier"))
        requests.push_back(RevealFile{*in.data_folder});
}

// ---- Affichage ----

void display_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    strong_text(ui, "Taille de l'affichage");

    // The slider works on a grid copy of the zoom, and each change is snapped to the grid again,
    // so a drag moves in steps of ZOOM_STEP and applies at once.
    float value = zoom_on_grid(in.config.ui_scale);
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x - 90, 260.0f));
    if (ImGui::SliderFloat("##taille", &value, ZOOM_MIN, ZOOM_MAX, "", ImGuiSliderFlags_NoInput))
        set_zoom(ui, in.config, zoom_on_grid(value));
    ui.probe.note_last_item("taille");
    bool leave = ImGui::IsItemDeactivated(); // the end of a drag, or the focus gone

    // The value field keeps what the user types until it is left; otherwise
    // it shows the zoom in force. One field is edited at a time.
    std::string& typed = in.page.zoom_text;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    // GetID is computed here in the same ID scope as the InputText below, so this asks whether
    // that field is being edited; in any other frame its text is rewritten from the config, which
    // also discards a refused entry once the field is left.
    if (ImGui::GetActiveID() != ImGui::GetID("##taille-valeur"))
        typed = percent_formatter(in.config.ui_scale);
    ImGui::InputText("##taille-valeur", &typed, ImGuiInputTextFlags_AutoSelectAll);
    ui.probe.note_last_item("taille-valeur");
    // A text that percent_parser refuses leaves the zoom as it was; SaveSettings is pushed all the
    // same when the field is left.
    if (ImGui::IsItemDeactivated()) {
        if (std::optional<float> parsed = percent_parser(typed))
            set_zoom(ui, in.config, zoom_on_grid(*parsed));
        leave = true;
    }
    if (leave)
        requests.push_back(SaveSettings{});

    ImGui::BeginGroup();
    for (size_t i = 0; i < DISPLAY_PRESETS.size(); ++i) {
        const DisplayPreset& preset = DISPLAY_PRESETS[i];
        const std::string label = std::string(preset.name) + " (" + percent_formatter(preset.size) + ")";
        if (i > 0)
            flow_next_item(fitted_size(label).x); // a narrow window puts the next size below
        // A preset click applies and saves at once; its value is clamped but not snapped, so a
        // preset off the grid would be stored as it is.
        if (probed_selectable(ui, label, display_preset_selected(in.config.ui_scale, preset.size),
                              fitted_size(label))) {
            set_zoom(ui, in.config, std::clamp(preset.size, ZOOM_MIN, ZOOM_MAX));
            requests.push_back(SaveSettings{});
        }
    }
    ImGui::EndGroup();
    muted_text(ui, "La taille s'applique tout de suite à toutes les fenêtres du logiciel.");
    vertical_space(8);
    strong_text(ui, "Thème");
    const bool dark = in.config.dark_theme;
    // The `&& dark` test makes a click on the theme already in force do nothing; otherwise the
    // config changes, the theme is applied at once and the settings are saved.
    if (probed_selectable(ui, "Clair", !dark, fitted_size("Clair")) && dark) {
        in.config.dark_theme = false;
        apply_theme(false);
        requests.push_back(SaveSettings{});
    }
    ImGui::SameLine();
    if (probed_selectable(ui, "Sombre", dark, fitted_size("Sombre")) && !dark) {
        in.config.dark_theme = true;
        apply_theme(true);
        requests.push_back(SaveSettings{});
    }
}

// ---- Audio ----

void audio_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    bool changed = device_combo(ui, "Micro (votre voix)", "micro", in.devices.mic_devices, in.config.mic_device);
    vertical_space(6);
    // `|=` keeps the output combo drawn whatever the microphone combo returned. Because
    // device_combo reports even a re-pick of the same device, a save may be pushed with nothing
    // changed.
    changed |= device_combo(ui, "Sortie son (ce que vous entendez de la réunion)", "sortie", in.devices.output_devices,
                            in.config.output_device);
    if (changed)
        requests.push_back(SaveSettings{});
    vertical_space(6);
    if (probed_button(ui, "Actualiser la liste"))
        requests.push_back(ReadAudioDevices{});
    muted_text(ui, "Le choix s'applique à l'enregistrement suivant. Par défaut, Morvela suit le périphérique que "
                   "Windows utilise (le casque branché, par exemple).");
}
