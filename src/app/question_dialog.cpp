/*
 * Asks a two-button question in a window that is drawn again each frame and reports which button,
 * if any, was clicked in that frame. ask_dialog centres and sizes the window, then passes the
 * content to ask_dialog_body. That function wraps the message and calls ask_dialog_buttons. The
 * answer comes back through a reference that starts as None.
 */
#include "app/question_dialog.h"

#include "app/widgets.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The message wraps at this width; a shorter one keeps its own width.
constexpr float MESSAGE_WRAP_WIDTH = 400;

} // namespace

DialogAnswer ask_dialog(Ui& ui, std::string_view title, std::string_view message, std::string_view first_label,
                        std::string_view second_label)
{
    DialogAnswer answer = DialogAnswer::None;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // ImGuiCond_Always with a 0.5 pivot centres the window again in every frame, so it stays
    // centred when the viewport changes size.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings;
    const std::string window_title(title);
    // When Begin returns false, no buttons are drawn and None is returned. ImGui needs End to be
    // called in either case.
    if (ImGui::Begin(window_title.c_str(), nullptr, flags)) {
        if (ImGui::IsWindowAppearing())
            ui.request_repaint_within(std::chrono::milliseconds(0));
        ask_dialog_body(ui, message, first_label, second_label, answer);
    }
    ImGui::End();
    return answer;
}

void ask_dialog_body(Ui& ui, std::string_view message, std::string_view first_label, std::string_view second_label,
                     DialogAnswer& answer)
{
    // The wrap width is the message's unwrapped width capped at 400: a 250-point message keeps
    // 250, and a 900-point one wraps at 400.
    const float width =
        std::min(ImGui::CalcTextSize(message.data(), message.data() + message.size()).x, MESSAGE_WRAP_WIDTH);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(message.data(), message.data() + message.size());
    ImGui::PopTextWrapPos();
    vertical_space(10);
    ask_dialog_buttons(ui, first_label, second_label, answer);
}

void ask_dialog_buttons(Ui& ui, std::string_view first_label, std::string_view second_label, DialogAnswer& answer)
{
    // The first label is "strong" text, which the theme draws in the text colour.
    if (probed_button(ui, first_label, ImVec2(150, 40)))
        answer = DialogAnswer::First;
    ImGui::SameLine();
    if (probed_button(ui, second_label, ImVec2(110, 40)))
        answer = DialogAnswer::Second;
}
