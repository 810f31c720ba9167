#include "app/pages/page_layout.h"

#include "app/widgets.h"
#include "theme/palette.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

float centring_space(float available, float content_width)
{
    const float space = std::max(0.0f, (available - content_width) / 2);
    return std::round(space * 32) / 32;
}

float text_width(Ui& ui, std::string_view text, float size)
{
    ImFont* font = ui.fonts.font_at(size);
    if (!font)
        return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void centred_line(Ui& ui, std::string_view text, float size, ImU32 colour)
{
    const float space = centring_space(ImGui::GetContentRegionAvail().x, text_width(ui, text, size));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);
    text_at(ui, text, size, colour);
}

bool link_text(Ui& ui, std::string_view text)
{
    const float size = 15;
    ImFont* font = ui.fonts.font_at(size);
    const float width = text_width(ui, text, size);
    const float height = font ? font->FontSize * font->Scale : ImGui::GetTextLineHeight();
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
    ImGui::PopID();
    ui.probe.note_last_item(text);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImU32 colour = current_palette().accent;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddText(font ? font : ImGui::GetFont(), size, min, colour, text.data(), text.data() + text.size());
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float underline = ImGui::GetItemRectMax().y - 1;
        draw_list->AddLine(ImVec2(min.x, underline), ImVec2(min.x + width, underline), colour, 1.0f);
    }
    return clicked;
}

void in_column(float left, float width, const std::function<void()>& content)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float saved_work_max_x = window->WorkRect.Max.x;
    const float saved_content_max_x = window->ContentRegionRect.Max.x;
    const float saved_indent = window->DC.Indent.x;
    const float region_left = ImGui::GetCursorScreenPos().x;
    const float column_left = std::round((region_left + left) * 32) / 32;
    const float column_right = std::round((column_left + width) * 32) / 32;
    window->WorkRect.Max.x = std::min(saved_work_max_x, column_right);
    window->ContentRegionRect.Max.x = std::min(saved_content_max_x, column_right);
    window->DC.Indent.x += column_left - region_left;
    ImGui::SetCursorScreenPos(ImVec2(column_left, ImGui::GetCursorScreenPos().y));
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    window->DC.Indent.x = saved_indent;
    window->WorkRect.Max.x = saved_work_max_x;
    window->ContentRegionRect.Max.x = saved_content_max_x;
}

void separator_line()
{
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, 1));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, start.y), ImVec2(start.x + width, start.y),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

void dot(ImVec2 area, float radius, ImU32 colour)
{
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(area);
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(min.x + area.x / 2, min.y + area.y / 2), radius, colour, 24);
}

std::string hour_minute_text(int hour, int minute)
{
    auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return two(hour) + ":" + two(minute);
}

std::string french_date_text(int year, int month, int day)
{
    static constexpr std::array<const char*, 7> WEEKDAYS = {"lundi",    "mardi",  "mercredi", "jeudi",
                                                            "vendredi", "samedi", "dimanche"};
    static constexpr std::array<const char*, 12> MONTHS = {"janvier", "février", "mars",      "avril",
                                                           "mai",     "juin",    "juillet",   "août",
                                                           "septembre", "octobre", "novembre", "décembre"};
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return {};
    const std::chrono::weekday weekday{std::chrono::sys_days(date)};
    return std::string(WEEKDAYS[weekday.iso_encoding() - 1]) + " " + std::to_string(day) + " " + MONTHS[month - 1] +
           " " + std::to_string(year);
}

std::string clock_text(std::chrono::seconds elapsed)
{
    const long long total = std::max<long long>(0, elapsed.count());
    auto two = [](long long n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); };
    return two(total / 3600) + ":" + two((total % 3600) / 60) + ":" + two(total % 60);
}
