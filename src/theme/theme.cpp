#include "theme/theme.h"

#include "theme/fonts.h"
#include "theme/palette.h"

#include <algorithm>

namespace {

ImVec4 to_vec4(ImU32 colour)
{
    return ImGui::ColorConvertU32ToFloat4(colour);
}

} // namespace

ImGuiStyle themed_style(bool dark)
{
    const Palette& p = dark ? dark_palette() : light_palette();
    ImGuiStyle style; // a fresh style: nothing of an earlier call is left
    if (dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);

    style.ItemSpacing = ImVec2(10, 9);
    // Buttons pad their label by (14, 7); with a 15-point label that would
    // make them 29 high, so the vertical padding grows to reach 32.
    const float body = text_style_size(TextStyle::Body);
    style.FramePadding = ImVec2(14, std::max(7.0f, (MIN_INTERACTIVE_HEIGHT - body) / 2));

    style.FrameRounding = 8;
    style.GrabRounding = 8;
    style.FrameBorderSize = 1;
    style.WindowRounding = 12;
    style.WindowBorderSize = 1;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = to_vec4(p.text);
    c[ImGuiCol_WindowBg] = to_vec4(p.window_fill);
    c[ImGuiCol_PopupBg] = to_vec4(p.window_fill);
    c[ImGuiCol_Border] = to_vec4(p.border);
    c[ImGuiCol_FrameBg] = to_vec4(p.field_fill);
    c[ImGuiCol_FrameBgHovered] = to_vec4(p.hovered_fill);
    c[ImGuiCol_FrameBgActive] = to_vec4(p.pressed_fill);
    c[ImGuiCol_Button] = to_vec4(p.resting_fill);
    c[ImGuiCol_ButtonHovered] = to_vec4(p.hovered_fill);
    c[ImGuiCol_ButtonActive] = to_vec4(p.pressed_fill);
    c[ImGuiCol_Header] = to_vec4(p.pressed_fill);
    c[ImGuiCol_HeaderHovered] = to_vec4(p.hovered_fill);
    c[ImGuiCol_HeaderActive] = to_vec4(p.pressed_fill);
    c[ImGuiCol_TextSelectedBg] = to_vec4(p.pressed_fill);
    c[ImGuiCol_CheckMark] = to_vec4(p.text);
    c[ImGuiCol_SliderGrab] = to_vec4(p.accent);
    c[ImGuiCol_SliderGrabActive] = to_vec4(p.accent);
    c[ImGuiCol_NavHighlight] = to_vec4(p.accent);
    // Title bars of the dialogs blend with their window.
    c[ImGuiCol_TitleBg] = to_vec4(p.window_fill);
    c[ImGuiCol_TitleBgActive] = to_vec4(p.window_fill);
    c[ImGuiCol_TitleBgCollapsed] = to_vec4(p.window_fill);
    return style;
}

void apply_theme(bool dark)
{
    set_dark_mode(dark);
    ImGui::GetStyle() = themed_style(dark);
}
