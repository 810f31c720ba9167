/*
 * Checks the light and dark colour palettes role by role, and how applying a theme changes the
 * Dear ImGui style and the dark-mode flag. A table of member pointers walks each listed role
 * through both palettes. A headless UI session then checks that switching to dark and back to
 * light gives a style equal to the one present when the session started. A single probed frame
 * measures a button's height against the minimum interactive height.
 */
#include "theme/palette.h"
#include "theme/theme.h"

#include "app/widgets.h"
#include "support/headless_ui.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Packs a 0xRRGGBB value into an opaque ImU32 with IM_COL32, so the tables can be written in plain
// hex; 0x1260C4 gives red 0x12, green 0x60, blue 0xC4 and alpha 0xFF.
constexpr ImU32 rgb(uint32_t hex)
{
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}

// Compares the colour array byte for byte, plus a fixed set of spacing, padding, rounding and
// border fields. Style fields outside this set are not compared, so two styles that differ only
// there still count as the same.
bool same_style(const ImGuiStyle& a, const ImGuiStyle& b)
{
    return std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0 && a.ItemSpacing.x == b.ItemSpacing.x &&
           a.ItemSpacing.y == b.ItemSpacing.y && a.FramePadding.x == b.FramePadding.x &&
           a.FramePadding.y == b.FramePadding.y && a.FrameRounding == b.FrameRounding &&
           a.WindowRounding == b.WindowRounding && a.FrameBorderSize == b.FrameBorderSize &&
           a.WindowBorderSize == b.WindowBorderSize && a.GrabRounding == b.GrabRounding;
}

} // namespace

TEST(Palette, EveryRoleHasItsLightAndDarkValue)
{
    struct Case {
        // A pointer to a Palette member, so one loop can read the same role from both the light
        // and the dark palette.
        ImU32 Palette::*role;
        uint32_t light;
        uint32_t dark;
    };
    const Case cases[] = {
        {&Palette::text, 0x1C2028, 0xF2EAE2},          {&Palette::accent, 0x1260C4, 0xE2AF42},
        {&Palette::muted, 0x626A78, 0xB2A59C},         {&Palette::border, 0xDEE2E9, 0x423532},
        {&Palette::window_fill, 0xFFFFFF, 0x181313},   {&Palette::card_fill, 0xF7F8FB, 0x261E1E},
        {&Palette::field_fill, 0xE2E6EE, 0x120E0E},    {&Palette::resting_fill, 0xEEF1F6, 0x3A2E2C},
        {&Palette::hovered_fill, 0xE2E8F2, 0x4E3E3A},  {&Palette::pressed_fill, 0xCDDEF8, 0x821A22},
        {&Palette::hover_highlight, 0xE1E5ED, 0x322828}, {&Palette::disabled_action, 0xB8BECA, 0x463A38},
        {&Palette::top_panel_fill, 0xECEFF4, 0x221B1B}, {&Palette::red, 0xC82832, 0xC82832},
        {&Palette::orange, 0xD68418, 0xD68418},        {&Palette::green, 0x289E5A, 0x289E5A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(light_palette().*c.role, rgb(c.light));
        EXPECT_EQ(dark_palette().*c.role, rgb(c.dark));
    }
}

TEST(Theme, SwitchingBackToLightGivesAFreshLightStyleAndTheFlagLeadsTheStyle)
{
    HeadlessUi headless;
    // Copied before any theme is applied, so it keeps the style as the headless session starts it,
    // for the comparisons after the switch back.
    const ImGuiStyle fresh_light = ImGui::GetStyle();
    EXPECT_FALSE(dark_mode());

    apply_theme(true);
    EXPECT_TRUE(dark_mode());
    EXPECT_EQ(current_palette().accent, rgb(0xE2AF42));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_WindowBg), rgb(0x181313));
    EXPECT_FALSE(same_style(ImGui::GetStyle(), fresh_light));

    // Switching back must match both the start-up style and themed_style(false) on every compared
    // field, so no dark value may remain after the switch.
    apply_theme(false);
    EXPECT_FALSE(dark_mode());
    EXPECT_TRUE(same_style(ImGui::GetStyle(), fresh_light));
    EXPECT_TRUE(same_style(ImGui::GetStyle(), themed_style(false)));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Text), rgb(0x1C2028));
}

TEST(Theme, ButtonsAreAtLeastTheMinimumInteractiveHeight)
{
    HeadlessUi headless;
    headless.frame([&] { probed_button(headless.ui, "OK"); });
    const ProbedItem* button = headless.ui.probe.find("OK");
    ASSERT_TRUE(button);
    EXPECT_GE(button->max.y - button->min.y, MIN_INTERACTIVE_HEIGHT);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 10);
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 9);
}
