// The two looks of the window: the process-wide dark flag and the colour
// pairs every widget the program paints itself picks from at draw time.
//
//   ImU32 c = current_palette().accent;   // light or dark member, read now
//   set_dark_mode(true);                  // only apply_theme does this
//
// Colours are ImGui's packed straight-alpha colours (IM_COL32), all opaque.
#pragma once

#include <imgui.h>

struct Palette {
    ImU32 text;               // all text; labels of painted tiles and tabs
    ImU32 accent;             // links, headings, selected tab, hovered borders
    ImU32 muted;              // secondary text
    ImU32 border;             // 1-point borders of windows, widgets and cards
    ImU32 window_fill;        // windows and the central panel
    ImU32 card_fill;          // the pages' cards
    ImU32 field_fill;         // text fields, progress and level-meter tracks
    ImU32 resting_fill;       // buttons and combo boxes at rest
    ImU32 hovered_fill;       // under the pointer
    ImU32 pressed_fill;       // being pressed; selected text
    ImU32 hover_highlight;    // behind a hovered icon tile or top-bar tab
    ImU32 disabled_action;    // a disabled action button
    ImU32 top_panel_fill;     // top panel and bottom recording bar
    ImU32 red;                // primary actions, blocking states, loud levels
    ImU32 orange;             // warnings, levels near the limit
    ImU32 green;              // ready states, normal levels
};

const Palette& light_palette();
const Palette& dark_palette();

// Whether the dark look is on; false until the first apply_theme. Any thread.
bool dark_mode();
void set_dark_mode(bool dark);

// The palette of the look in force.
const Palette& current_palette();

inline constexpr ImU32 WHITE = IM_COL32(0xFF, 0xFF, 0xFF, 0xFF);
