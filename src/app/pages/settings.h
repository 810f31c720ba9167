// The settings page's pieces: each tab's cards, drawn by settings_page
// (pages.h) inside the standard card, and the small rules behind them.
// Interface thread, inside a frame, for the drawing functions.
#pragma once

#include "app/pages/pages.h"
#include "settings/config.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct Ui;

// ---- The tabs' cards ----

void general_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void data_folder_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void display_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void audio_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void recording_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void zoom_auto_record_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void marker_hotkey_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void guest_hotkey_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);
void about_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests);

// A combo box `width` points wide showing `preview`, noted in the probe under
// its id and under the preview; true while open (then ImGui::EndCombo).
bool probed_combo(Ui& ui, std::string_view id, const std::string& preview, float width);

// ---- Rules ----

// The interface zoom's value field: 0.85 shows "85 %".
std::string percent_formatter(float value);
// Blanks, then every trailing "%", then blanks again are removed, and the
// rest read as a finite decimal number divided by 100. Anything else (an
// empty text, letters, "nan", "inf") is refused.
std::optional<float> percent_parser(std::string_view text);
// A zoom value on the slider's grid: clamped to 0.8 … 1.4 and rounded to a
// step of 0.05 counted from 0.8. A value that is not finite gives 1.0.
float zoom_on_grid(float value);
// Whether a display-size preset shows selected for the zoom.
bool display_preset_selected(float ui_scale, float preset);

// "Écran 1 (1920×1080, principal)".
std::string screen_label(const Monitor& screen);
// What follows "OBS Studio : " in the About tab.
std::string obs_studio_text(const Config& config);

// Validates a hotkey field's text when the field is left: the trimmed text
// to store, or the error to show under the field (`duplicate_text` when it
// is the same combination as `other`).
std::expected<std::string, std::string> check_hotkey_field(std::string_view text, std::string_view other,
                                                           std::string_view duplicate_text);
