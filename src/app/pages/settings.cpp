// Réglages: the tab list, the frame around each tab's cards, and the
// Général, Affichage and Audio tabs.
#include "app/pages/settings.h"

#include "app/app.h"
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

struct DisplayPreset {
    std::string_view name;
    float size;
};
constexpr std::array<DisplayPreset, 3> DISPLAY_PRESETS = {{{"Compact", 0.85f}, {"Normal", 1.0f}, {"Grand", 1.25f}}};

constexpr float ZOOM_MIN = 0.8f;
constexpr float ZOOM_MAX = 1.4f;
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

void set_zoom(App& app, float value)
{
    app.config.ui_scale = value;
    if (app.ui)
        app.ui->zoom = value;
}

// Each card in the standard frame, 8 points below the one before.
void tab_cards(App& app, std::initializer_list<void (*)(App&)> cards)
{
    int i = 0;
    for (void (*draw_card)(App&) : cards) {
        if (i > 0)
            vertical_space(8);
        ImGui::PushID(i++);
        card(standard_card(), [&] { draw_card(app); });
        ImGui::PopID();
    }
}

void general_tab(App& app)
{
    tab_cards(app, {general_tab_card, data_folder_card});
}

void display_tab(App& app)
{
    tab_cards(app, {display_tab_card});
}

void audio_tab(App& app)
{
    if (!app.pages.settings.devices_loaded)
        app.read_audio_devices();
    tab_cards(app, {audio_tab_card});
}

void recording_tab(App& app)
{
    tab_cards(app, {recording_tab_card, zoom_auto_record_card});
}

void transcription_settings_tab(App& app)
{
    tab_cards(app, {transcription_tab});
}

void hotkeys_tab(App& app)
{
    tab_cards(app, {marker_hotkey_card, guest_hotkey_card});
}

void about_tab(App& app)
{
    tab_cards(app, {about_tab_card});
}

struct SettingsTab {
    std::string_view name;
    void (*draw)(App&); // the tab's content, under its name
};

// In the order of the list; SettingsPageState.tab is a position in it.
constexpr std::array<SettingsTab, 7> SETTINGS_TABS{{
    {"Général", general_tab},
    {"Affichage", display_tab},
    {"Audio", audio_tab},
    {"Enregistrement", recording_tab},
    {"Transcription", transcription_settings_tab},
    {"Raccourcis clavier", hotkeys_tab},
    {"À propos", about_tab},
}};

void settings_tab_list(Ui& ui, uint8_t& settings_tab)
{
    const Palette& p = current_palette();
    ImFont* font = ui.fonts.font_at(14.5f);
    if (font)
        ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    for (size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
        const bool selected = settings_tab == i;
        if (selected)
            ImGui::PushStyleColor(ImGuiCol_Text, p.accent);
        if (probed_selectable(ui, SETTINGS_TABS[i].name, selected, ImVec2(150, 30)))
            settings_tab = static_cast<uint8_t>(i);
        if (selected)
            ImGui::PopStyleColor();
    }
    ImGui::PopStyleVar();
    if (font)
        ImGui::PopFont();
}

void settings_tab_content(App& app)
{
    Ui& ui = *app.ui;
    // A position past the list shows the last tab.
    const SettingsTab& tab = SETTINGS_TABS[std::min<size_t>(app.pages.settings.tab, SETTINGS_TABS.size() - 1)];
    label_text(ui, tab.name, current_palette().text, 20);
    vertical_space(4);
    tab.draw(app);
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
    return std::to_string(std::lround(static_cast<double>(value) * 100.0)) + " %";
}

std::optional<float> percent_parser(std::string_view text)
{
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
    if (!std::isfinite(value))
        return 1.0f;
    const float clamped = std::clamp(value, ZOOM_MIN, ZOOM_MAX);
    const float steps = std::round((clamped - ZOOM_MIN) / ZOOM_STEP);
    return std::clamp(ZOOM_MIN + steps * ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
}

bool display_preset_selected(float ui_scale, float preset)
{
    return std::fabs(ui_scale - preset) < 0.01f;
}

// ---- The page ----

void settings_page(App& app)
{
    collect_audio_devices(app);
    ImGui::BeginGroup();
    settings_tab_list(*app.ui, app.pages.settings.tab);
    ImGui::EndGroup();
    ImGui::SameLine(0, 6);
    ImGui::BeginGroup();
    settings_tab_content(app);
    ImGui::EndGroup();
}

void collect_audio_devices(App& app)
{
    SettingsPageState& page = app.pages.settings;
    if (!page.devices_reading.poll())
        return;
    const AudioDeviceLists& lists = *page.devices_reading.latest();
    page.mic_devices = lists.mic_devices;
    page.output_devices = lists.output_devices;
    page.devices_loaded = true;
}

// ---- Général ----

void general_tab_card(App& app)
{
    Ui& ui = *app.ui;
    bool changed = probed_checkbox(ui, "Garder OBS à jour (dernière version stable compatible)",
                                   app.config.auto_update_obs);
    changed |= probed_checkbox(ui, "Rappeler l'accord du formateur avant chaque enregistrement",
                               app.config.ask_consent);
    vertical_space(4);
    strong_text(ui, "Logiciel de visio par défaut");
    if (probed_combo(ui, "visio-par-defaut", std::string(choice_of(app.config.visio).label), 260)) {
        for (const Choice<VisioKind>& choice : VISIO_CHOICES) {
            const bool selected = app.config.visio == choice.value;
            if (probed_selectable(ui, choice.label, selected) && !selected) {
                app.config.visio = choice.value;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    muted_text(ui, choice_of(app.config.visio).note);
    if (changed)
        app.save_settings();
}

void data_folder_card(App& app)
{
    Ui& ui = *app.ui;
    strong_text(ui, "Fichiers de Morvela");
    if (!app.data_folder)
        return;
    muted_text(ui, app.data_folder->string());
    if (probed_button(ui, "Ouvrir ce dossier") && app.services.reveal_in_explorer)
        app.services.reveal_in_explorer(*app.data_folder);
}

// ---- Affichage ----

void display_tab_card(App& app)
{
    Ui& ui = *app.ui;
    strong_text(ui, "Taille de l'affichage");

    float value = zoom_on_grid(app.config.ui_scale);
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x - 90, 260.0f));
    if (ImGui::SliderFloat("##taille", &value, ZOOM_MIN, ZOOM_MAX, "", ImGuiSliderFlags_NoInput))
        set_zoom(app, zoom_on_grid(value));
    ui.probe.note_last_item("taille");
    bool leave = ImGui::IsItemDeactivated(); // the end of a drag, or the focus gone

    // The value field keeps what the user types until it is left; otherwise
    // it shows the zoom in force. One field is edited at a time.
    std::string& typed = app.pages.settings.zoom_text;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    if (ImGui::GetActiveID() != ImGui::GetID("##taille-valeur"))
        typed = percent_formatter(app.config.ui_scale);
    ImGui::InputText("##taille-valeur", &typed, ImGuiInputTextFlags_AutoSelectAll);
    ui.probe.note_last_item("taille-valeur");
    if (ImGui::IsItemDeactivated()) {
        if (std::optional<float> parsed = percent_parser(typed))
            set_zoom(app, zoom_on_grid(*parsed));
        leave = true;
    }
    if (leave)
        app.save_settings();

    ImGui::BeginGroup();
    for (size_t i = 0; i < DISPLAY_PRESETS.size(); ++i) {
        const DisplayPreset& preset = DISPLAY_PRESETS[i];
        const std::string label = std::string(preset.name) + " (" + percent_formatter(preset.size) + ")";
        if (i > 0)
            flow_next_item(fitted_size(label).x); // a narrow window puts the next size below
        if (probed_selectable(ui, label, display_preset_selected(app.config.ui_scale, preset.size),
                              fitted_size(label))) {
            set_zoom(app, std::clamp(preset.size, ZOOM_MIN, ZOOM_MAX));
            app.save_settings();
        }
    }
    ImGui::EndGroup();
    muted_text(ui, "La taille s'applique tout de suite à toutes les fenêtres du logiciel.");
    vertical_space(8);
    strong_text(ui, "Thème");
    const bool dark = app.config.dark_theme;
    if (probed_selectable(ui, "Clair", !dark, fitted_size("Clair")) && dark) {
        app.config.dark_theme = false;
        apply_theme(false);
        app.save_settings();
    }
    ImGui::SameLine();
    if (probed_selectable(ui, "Sombre", dark, fitted_size("Sombre")) && !dark) {
        app.config.dark_theme = true;
        apply_theme(true);
        app.save_settings();
    }
}

// ---- Audio ----

void audio_tab_card(App& app)
{
    Ui& ui = *app.ui;
    bool changed = device_combo(ui, "Micro (votre voix)", "micro", app.pages.settings.mic_devices, app.config.mic_device);
    vertical_space(6);
    changed |= device_combo(ui, "Sortie son (ce que vous entendez de la réunion)", "sortie", app.pages.settings.output_devices,
                            app.config.output_device);
    if (changed)
        app.save_settings();
    vertical_space(6);
    if (probed_button(ui, "Actualiser la liste"))
        app.read_audio_devices();
    muted_text(ui, "Le choix s'applique à l'enregistrement suivant. Par défaut, Morvela suit le périphérique que "
                   "Windows utilise (le casque branché, par exemple).");
}
