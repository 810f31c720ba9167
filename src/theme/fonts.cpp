#include "theme/fonts.h"

#include <cmath>

// The interface fonts, linked into the program (resources/resources.S.in);
// they live for the whole process.
extern "C" {
extern const uint8_t morvela_font_ttf[];
extern const uint8_t morvela_font_ttf_end[];
extern const uint8_t morvela_mono_font_ttf[];
extern const uint8_t morvela_mono_font_ttf_end[];
}

namespace {

std::span<const uint8_t> embedded_font_ttf()
{
    return {morvela_font_ttf, morvela_font_ttf_end};
}

std::span<const uint8_t> embedded_mono_font_ttf()
{
    return {morvela_mono_font_ttf, morvela_mono_font_ttf_end};
}

constexpr float PROPORTIONAL_SIZES[] = {12.5f, 13, 14, 14.5f, 15, 15.5f, 16, 17, 18, 20, 22, 24, 46};
constexpr float MONOSPACE_SIZES[] = {15, 34};

// French text beyond Latin-1 (’ … œ « » and the narrow no-break space), € and ≈.
constexpr ImWchar GLYPH_RANGES[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1 Supplement
    0x0100, 0x017F, // Latin Extended-A
    0x2000, 0x206F, // General Punctuation
    0x20AC, 0x20AC, // €
    0x2248, 0x2248, // ≈
    0,
};

ImFont* add_font(ImFontAtlas& atlas, std::span<const uint8_t> ttf, float size_px)
{
    // The bytes live in the program image. ImGui copies font bytes it is not
    // given to own, once per size (10 MB for this table, and most of the
    // atlas build's time), so it is handed them as its own, reads them in
    // place, and the ownership is taken back at once: it never frees them.
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = size_px < 20 ? 2 : 1;
    config.OversampleV = 1;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(ttf.data()), static_cast<int>(ttf.size()), size_px,
                                              &config, GLYPH_RANGES);
    for (ImFontConfig& added : atlas.ConfigData) {
        if (added.FontData == ttf.data())
            added.FontDataOwnedByAtlas = false;
    }
    return font ? font : atlas.AddFontDefault();
}

ImFont* nearest(std::span<const float> sizes, const std::vector<ImFont*>& fonts, float size_pt)
{
    if (fonts.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < sizes.size(); ++i) {
        if (std::fabs(sizes[i] - size_pt) < std::fabs(sizes[best] - size_pt))
            best = i;
    }
    return fonts[best];
}

} // namespace

float text_style_size(TextStyle style)
{
    switch (style) {
    case TextStyle::Heading:
        return 24;
    case TextStyle::Small:
        return 12.5f;
    case TextStyle::Body:
    case TextStyle::Button:
    case TextStyle::Monospace:
        break;
    }
    return 15;
}

std::span<const float> proportional_font_sizes()
{
    return PROPORTIONAL_SIZES;
}

std::span<const float> monospace_font_sizes()
{
    return MONOSPACE_SIZES;
}

void FontTable::build(ImFontAtlas& atlas, float pixels_per_point)
{
    if (!(pixels_per_point > 0.1f && pixels_per_point < 10.0f))
        pixels_per_point = 1.0f;
    pixels_per_point_ = pixels_per_point;
    atlas.Clear();
    proportional_.clear();
    monospace_.clear();
    for (float size : PROPORTIONAL_SIZES)
        proportional_.push_back(add_font(atlas, embedded_font_ttf(), size * pixels_per_point));
    for (float size : MONOSPACE_SIZES)
        monospace_.push_back(add_font(atlas, embedded_mono_font_ttf(), size * pixels_per_point));
    // The texture only as tall as its glyphs need, not the next power of
    // two: nearly half of it would be empty rows kept on the GPU.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas.Build();
    // ImGui copies the font file for every size it is given; the glyphs are
    // baked now, and a new density rebuilds from the program's own bytes.
    atlas.ClearInputData();
    for (ImFont* font : proportional_)
        font->Scale = 1.0f / pixels_per_point;
    for (ImFont* font : monospace_)
        font->Scale = 1.0f / pixels_per_point;
}

ImFont* FontTable::font(TextStyle style) const
{
    return font_at(text_style_size(style),
                   style == TextStyle::Monospace ? FontFace::Monospace : FontFace::Proportional);
}

ImFont* FontTable::font_at(float size_pt, FontFace face) const
{
    if (face == FontFace::Monospace)
        return nearest(MONOSPACE_SIZES, monospace_, size_pt);
    return nearest(PROPORTIONAL_SIZES, proportional_, size_pt);
}

void scale_io_to_points(ImGuiIO& io, float pixels_per_point)
{
    if (!(pixels_per_point > 0.0f) || pixels_per_point == 1.0f)
        return;
    io.DisplaySize.x /= pixels_per_point;
    io.DisplaySize.y /= pixels_per_point;
    io.DisplayFramebufferScale.x *= pixels_per_point;
    io.DisplayFramebufferScale.y *= pixels_per_point;
    if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX) {
        io.MousePos.x /= pixels_per_point;
        io.MousePos.y /= pixels_per_point;
    }
}
