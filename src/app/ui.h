// What the program's own widgets need beside ImGui's context: the fonts by
// size, the icon rasters, the window's pixel density, the web opener, the
// probe that records each control and the repaint a widget asks for.
//
//   Ui ui(upload_gl_texture);
//   ui.fonts.build(*io.Fonts, ppp);      // between frames
//   begin_ui_frame(ui);                  // before the frame's widgets
//   action_button(ui, "Démarrer l'enregistrement", current_palette().red, true);
//
// One per window, owned by the interface thread.
#pragma once

#include "app/svg_image.h"
#include "app/textures.h"
#include "theme/fonts.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A control drawn in the frame: its label and rectangle, in points, as ImGui
// placed it. Tests click through these; nothing else reads them.
struct ProbedItem {
    std::string label;
    ImVec2 min;
    ImVec2 max;
    // Where its window could show it: the window's clip rectangle, less any
    // part scrolled away. Unknown (empty) for items noted by hand.
    ImVec2 clip_min{};
    ImVec2 clip_max{};
};

struct WidgetProbe {
    bool enabled = false;         // off in the program: nothing is recorded
    std::vector<ProbedItem> items; // this frame's controls, in drawing order

    // Records ImGui's last item under the label.
    void note_last_item(std::string_view label);
    // The last control drawn under the label in the frame, or nothing.
    const ProbedItem* find(std::string_view label) const;

    std::vector<std::string> texts; // this frame's plain texts, in drawing order
    void note_text(std::string_view text);
    // Whether a plain text drawn in the frame equals the text.
    bool shows_text(std::string_view text) const;
};

// The interface zoom's bounds: the settings offer nothing outside them, and
// a stored zoom outside them is applied clamped.
inline constexpr float ZOOM_MIN = 0.8f;
inline constexpr float ZOOM_MAX = 1.4f;

struct Ui {
    explicit Ui(TextureUpload upload);

    FontTable fonts;
    SvgImageCache images;          // icon rasters, by URI and pixel size
    TextureUpload upload;          // for the pictures decoded from PNG
    float zoom = 1.0f;             // the user's interface zoom; the window applies it between frames
    float pixels_per_point = 1.0f; // physical pixels per point of the window (zoom included)
    WidgetProbe probe;
    std::function<void(const std::string&)> open_url; // the platform's opener by default
    // The shortest delay a widget asked for before the next frame (a spinner
    // turning), reset by begin_ui_frame.
    std::optional<std::chrono::milliseconds> repaint_within;

    void request_repaint_within(std::chrono::milliseconds delay);
};

void begin_ui_frame(Ui& ui);
