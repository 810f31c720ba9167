// The program's own widgets, drawn in the theme of theme/ and recurring on
// several pages: card frames, rows, spacing, a spinner, headings, the large
// action button, icon tiles, page tabs, the sound-level meter, and the small
// texts of the audio-device choices and the disk estimates.
//
//   card(standard_card(), [&] { section_heading(ui, "Réglages"); ... });
//   if (action_button(ui, "Démarrer l'enregistrement", current_palette().red, ready)) ...
//   if (top_tab_button(ui, Icon::House, "Accueil", page == 0)) page = 0;
//
// Interface thread, inside a frame; sizes in points. Colours are read from
// the palette at draw time. Every control notes its label and rectangle in
// ui.probe. The text field is in app/text_field.h.
#pragma once

#include "app/ui.h"
#include "audio_devices/device_lists.h"
#include "icons/icons.h"
#include "obs/profile.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// ---- Toolkit pieces ----

struct CardStyle {
    ImU32 fill = 0;
    std::optional<ImU32> border; // 1 point; none for a frame without border
    float rounding = 10;
    float margin = 14; // inner margin on every side
};

// The pages' card: card fill, 1-point border, radius 10, margin 14.
CardStyle standard_card();

// A frame as wide as the space available and as high as its content, drawn
// behind the content. Cards may be nested.
void card(const CardStyle& style, const std::function<void()>& content);

// `gap` points between the last item and the next one, whatever the item
// spacing of the style.
void vertical_space(float gap);

// Puts the next item on the current line, against the right edge of the
// content region, for an item `width` wide.
void align_right(float width);

// A turning arc in the text colour, `size` points square; asks for the next
// frame soon while it is drawn.
void spinner(Ui& ui, float size = 16);

// A standard button of at least the given size; notes itself in the probe.
bool probed_button(Ui& ui, std::string_view label, ImVec2 min_size = ImVec2(0, 0));

// Text at a size in points and a colour, in the current layout; noted in
// the probe's texts.
void text_at(Ui& ui, std::string_view text, float size, ImU32 colour);

// ---- Shared widgets ----

void section_heading(Ui& ui, std::string_view text);

// A filled button, white label at 15.5, at least min(available, 360) × 40.
// Disabled: grey fill, dimmed, never clicked.
bool action_button(Ui& ui, std::string_view text, ImU32 fill, bool enabled);

// 96 × 58: icon 24 and label 12.5 in `colour`, hover highlight behind.
bool icon_tile_button(Ui& ui, Icon icon, std::string_view label, ImU32 colour);

// 130 × 112: a coloured 72-point rounded square with a white icon, the label
// under it.
bool page_tab_tile(Ui& ui, Icon icon, std::string_view label, ImU32 tile_colour);

// 92 × 54: a top-bar tab, accent and framed when selected.
bool top_tab_button(Ui& ui, Icon icon, std::string_view label, bool selected);

// The coloured bar of a level meter over a track `track_width` wide; nothing
// when there is no level, it is not a number or at most −60 dB.
struct LevelBar {
    float width = 0;
    ImU32 colour = 0;
};
std::optional<LevelBar> level_meter_bar(std::optional<float> level_db, float track_width);

// A row: the label in a 170 × 22 cell, then the track and its bar.
void level_meter(Ui& ui, std::string_view label, std::optional<float> level_db);

// The selected text of an audio-device combo box.
std::string device_display_name(const std::optional<std::string>& saved_id, std::span<const AudioDevice> devices);

// The items of an open audio-device combo box: the system default first,
// then each device. A click selects it and sets `changed`.
// `probe`, when given, notes each item under its label.
void device_combo_items(std::span<const AudioDevice> devices, std::optional<std::string>& selected_id,
                        bool& changed, WidgetProbe* probe = nullptr);

// "≈ 1,97 Go pour 1 h": what a recording of that quality and length needs.
std::string disk_estimate_label(Quality quality, float planned_hours);

// A quality as the window offers it, with what an hour of recording takes:
// "Standard (environ 1,97 Go par heure)" in the recording page's combo,
// "Standard — environ 1,97 Go par heure" among the settings' radio buttons.
enum class QualityLabelStyle : uint8_t { Combo, Radio };
std::string quality_label(Quality quality, QualityLabelStyle style);

// The colour with its opacity multiplied by `factor`: a premultiplied colour
// scaled in all four channels, as ImGui's straight-alpha colours write it.
ImU32 with_alpha_scaled(ImU32 colour, float factor);

// ---- Page helpers ----

// text_at wrapped at the right edge of the content region.
void wrapped_text_at(Ui& ui, std::string_view text, float size, ImU32 colour);

// A radio button; true when clicked (selected or not). Notes itself in the
// probe. Its label wraps at the right edge of the content region and takes
// clicks like the button.
bool probed_radio(Ui& ui, std::string_view label, bool active);

// A checkbox on `value`; true when the click changed it. Notes itself in the
// probe. Its label wraps and takes clicks as the radio button's does.
bool probed_checkbox(Ui& ui, std::string_view label, bool& value);

// A 16 × 18 area with a filled circle of radius 6 at its centre.
void status_dot(ImU32 colour);

// A progress bar over the available width, filled in the accent colour to
// `fraction` (clamped to 0 … 1), with the text centred on it (noted in the
// probe): the part of the text over the fill takes a colour that reads on the
// accent, the rest the text colour.
void accent_progress_bar(Ui& ui, float fraction, std::string_view text);

// One line of text at a size and colour, cut with "…" where it would pass
// `max_width` points; the whole text shows on hover. Noted in the probe's
// texts whole.
void text_cut_to_width(Ui& ui, std::string_view text, float size, ImU32 colour, float max_width);

// Pieces of a row that wraps like a paragraph: each continues the current
// line (call ImGui::SameLine first) and goes on at the line's start (the
// indent) below when the line is full. flow_text breaks between words and
// is noted in the probe's texts whole; flow_next_item makes room for an item
// `width` wide, on this line when it fits, else at the next line's start.
void flow_text(Ui& ui, std::string_view text, float size, ImU32 colour);
void flow_next_item(float width);

// The text as drawn: a no-break space inside « and », so that a guillemet
// never stands alone at the end or the start of a line. Stored texts keep
// their ordinary spaces; only the drawing helpers call this.
std::string with_no_break_spaces_in_guillemets(std::string_view text);
// ---- Labels and standard controls noted in the probe ----

// wrapped_text_at that is also noted in the probe as an item under the text
// itself, so that tests find and place it like a control: the labels over
// fields and the settings' lines.
void label_text(Ui& ui, std::string_view text, ImU32 colour, float size = 15);


// A selectable line under its label.
bool probed_selectable(Ui& ui, std::string_view label, bool selected, ImVec2 size = ImVec2(0, 0));
