// The interface's fonts: DejaVu Sans and DejaVu Sans Mono baked into ImGui's
// atlas at every size the window uses, sharp at the current zoom.
//
//   FontTable fonts;
//   fonts.build(*io.Fonts, 1.25f);            // between frames only
//   io.FontDefault = fonts.font(TextStyle::Body);
//   ImGui::PushFont(fonts.font_at(18));       // sizes in points
//
// Sizes are in points. A font is baked at size × pixels-per-point physical
// pixels and scaled back by ImFont::Scale, so layouts stay in points whatever
// the zoom (see scale_io_to_points). Glyphs: Basic Latin, Latin-1, Latin
// Extended-A, General Punctuation, € and ≈.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <span>
#include <vector>

// The named text styles; no other exists.
enum class TextStyle : uint8_t {
    Heading,   // 24
    Body,      // 15
    Button,    // 15
    Small,     // 12.5
    Monospace, // 15, monospace
};

enum class FontFace : uint8_t { Proportional, Monospace };

float text_style_size(TextStyle style);

// Every size baked, in points.
std::span<const float> proportional_font_sizes();
std::span<const float> monospace_font_sizes();

class FontTable {
public:
    // Clears the atlas and bakes every size, then builds it. Never during a
    // frame: the atlas's fonts are in use until ImGui::Render.
    void build(ImFontAtlas& atlas, float pixels_per_point);

    ImFont* font(TextStyle style) const;
    // The font baked at the size, or at the nearest size baked.
    ImFont* font_at(float size_pt, FontFace face = FontFace::Proportional) const;

    float pixels_per_point() const { return pixels_per_point_; }
    bool built() const { return !proportional_.empty(); }

private:
    float pixels_per_point_ = 1.0f;
    std::vector<ImFont*> proportional_; // in the order of proportional_font_sizes()
    std::vector<ImFont*> monospace_;
};

// Turns the backend's pixel measures into points: display size and mouse
// position divided by `pixels_per_point`, the framebuffer scale multiplied by
// it. Call after the platform backend's NewFrame, before ImGui::NewFrame.
void scale_io_to_points(ImGuiIO& io, float pixels_per_point);
