/*
 * Holds the two constant colour sets and the process-wide dark flag. current_palette reads the
 * flag on each call and returns one of the two sets by reference, so a set_dark_mode call shows
 * from the next lookup on. The flag is atomic with relaxed order: any thread may read it without a
 * data race, but it orders no other memory.
 */
#include "theme/palette.h"

#include <atomic>

namespace {

// Packs 0xRRGGBB into IM_COL32 with full alpha, so 0x1260C4 gives red 0x12, green 0x60 and blue
// 0xC4.
constexpr ImU32 rgb(uint32_t hex)
{
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}

constexpr Palette LIGHT{
    .text = rgb(0x1C2028),
    .accent = rgb(0x1260C4),
    .muted = rgb(0x626A78),
    .border = rgb(0xDEE2E9),
    .window_fill = rgb(0xFFFFFF),
    .card_fill = rgb(0xF7F8FB),
    .field_fill = rgb(0xE2E6EE),
    .resting_fill = rgb(0xEEF1F6),
    .hovered_fill = rgb(0xE2E8F2),
    .pressed_fill = rgb(0xCDDEF8),
    .hover_highlight = rgb(0xE1E5ED),
    .disabled_action = rgb(0xB8BECA),
    .top_panel_fill = rgb(0xECEFF4),
    .red = rgb(0xC82832),
    .orange = rgb(0xD68418),
    .green = rgb(0x289E5A),
};

constexpr Palette DARK{
    .text = rgb(0xF2EAE2),
    .accent = rgb(0xE2AF42),
    .muted = rgb(0xB2A59C),
    .border = rgb(0x423532),
    .window_fill = rgb(0x181313),
    .card_fill = rgb(0x261E1E),
    .field_fill = rgb(0x120E0E),
    .resting_fill = rgb(0x3A2E2C),
    .hovered_fill = rgb(0x4E3E3A),
    .pressed_fill = rgb(0x821A22),
    .hover_highlight = rgb(0x322828),
    .disabled_action = rgb(0x463A38),
    .top_panel_fill = rgb(0x221B1B),
    .red = rgb(0xC82832),
    .orange = rgb(0xD68418),
    .green = rgb(0x289E5A),
};

std::atomic<bool> g_dark_mode{false};

} // namespace

const Palette& light_palette()
{
    return LIGHT;
}

const Palette& dark_palette()
{
    return DARK;
}

bool dark_mode()
{
    return g_dark_mode.load(std::memory_order_relaxed);
}

void set_dark_mode(bool dark)
{
    g_dark_mode.store(dark, std::memory_order_relaxed);
}

const Palette& current_palette()
{
    return dark_mode() ? DARK : LIGHT;
}
