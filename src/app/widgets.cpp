/*
 * Draws the program's own widgets on top of Dear ImGui: cards, filled and tile buttons, tabs,
 * level meters, progress bars, and text that wraps, is cut to a width, or flows around other
 * items, plus the labels for audio devices and recording quality. Hand-drawn widgets first place
 * an invisible or dummy item, for layout and hit testing, and then paint over its rectangle
 * through the window's draw list. Most interactive widgets report themselves to `ui.probe` by
 * label or text once they are drawn. Shown text passes through with_no_break_spaces_in_guillemets.
 * Font sizes come from `ui.fonts.font_at`, with the current font used when it returns null.
 */
#include "app/widgets.h"

#include "app/icon_painter.h"
#include "recorder/readiness.h"
#include "session/kinds.h"
#include "text/number_text.h"
#include "theme/palette.h"

#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// An action button takes the available width up to this cap, unless its label needs more; its
// height is fixed.
constexpr float ACTION_BUTTON_MAX_WIDTH = 360;
constexpr float ACTION_BUTTON_HEIGHT = 40;
constexpr float WIDGET_ROUNDING = 8;

// With no font for `size`, the text is measured in the current font at that font's own size, so
// `size` is then ignored. FLT_MAX and a wrap width of 0 measure the text as a single unwrapped
// line.
ImVec2 text_size(Ui& ui, std::string_view text, float size)
{
    ImFont* font = ui.fonts.font_at(size);
    if (!font)
        return ImGui::CalcTextSize(text.data(), text.data() + text.size());
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// Draws the text with its centre at `centre`.
void centred_text(Ui& ui, ImVec2 centre, std::string_view text, float size, ImU32 colour)
{
    const ImVec2 extent = text_size(ui, text, size);
    // The position is rounded to whole pixels so the glyphs are not drawn between pixels.
    const ImVec2 pos(std::round(centre.x - extent.x / 2), std::round(centre.y - extent.y / 2));
    ImFont* font = ui.fonts.font_at(size);
    ImGui::GetWindowDrawList()->AddText(font ? font : ImGui::GetFont(), size, pos, colour, text.data(),
                                        text.data() + text.size());
}

// A square of edge `edge` centred at `centre`.
void paint_icon_at(Ui& ui, ImVec2 centre, float edge, Icon icon, ImU32 colour)
{
    paint_icon(ui, ImVec2(centre.x - edge / 2, centre.y - edge / 2), ImVec2(centre.x + edge / 2, centre.y + edge / 2),
               icon, colour);
}

// An area of exactly that size that takes clicks; its id is the label.
bool tile_area(Ui& ui, std::string_view label, ImVec2 size)
{
    // The label is pushed as an ID so every tile's "##tile" button gets its own ID; two tiles with
    // the same label in one window would share it.
    ImGui::PushID(label.data(), label.data() + label.size());
    const bool clicked = ImGui::InvisibleButton("##tile", size);
    ImGui::PopID();
    ui.probe.note_last_item(label);
    return clicked;
}

// Whether the cursor stands at the start of a line (the indent), where
// nothing was drawn before it on that line.
bool at_line_start()
{
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The cursor counts as being at the line's start when it is within half a point of the
    // window's left edge plus the indent and column offset; the margin absorbs float rounding.
    return window->DC.CursorPos.x <= window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x + 0.5f;
}

// White on a dark fill, the light theme's text colour on a bright one.
ImU32 readable_on(ImU32 fill)
{
    const float red = static_cast<float>((fill >> IM_COL32_R_SHIFT) & 0xFF);
    const float green = static_cast<float>((fill >> IM_COL32_G_SHIFT) & 0xFF);
    const float blue = static_cast<float>((fill >> IM_COL32_B_SHIFT) & 0xFF);
    // Rec. 601 luma weights. Pure yellow (255, 255, 0) gives 0.886, which takes the dark text;
    // pure blue (0, 0, 255) gives 0.114, which takes white.
    const float luma = (0.299f * red + 0.587f * green + 0.114f * blue) / 255.0f;
    return luma > 0.5f ? IM_COL32(0x1C, 0x20, 0x28, 0xFF) : WHITE;
}

// The label of a checkbox or radio button drawn just before, on its line,
// wrapped at the content region's right edge; true when clicked.
bool wrapped_control_label(std::string_view label)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Puts the label right after the control drawn before it, separated by the inner spacing
    // rather than the item spacing.
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    const std::string shown = with_no_break_spaces_in_guillemets(label);
    // The wrap width is kept at least 1 point even when the line has no room left.
    const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 extent = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false, wrap);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const std::string id = "##label" + std::string(label);
    // The hit area covers the wrapped label's extent, and is at least one frame height tall so it
    // matches the control beside it. The text is then drawn by hand, down by the frame padding so
    // it lines up with the control's own text.
    const bool clicked = ImGui::InvisibleButton(
        id.c_str(), ImVec2(std::max(extent.x, 1.0f), std::max(extent.y + 2 * style.FramePadding.y, ImGui::GetFrameHeight())));
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(pos.x, pos.y + style.FramePadding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size(),
                                        wrap);
    return clicked;
}

} // namespace

// Only the alpha byte changes: it is scaled, rounded, and capped at 255. For example, alpha 255 ×
// 0.14 = 35.7 becomes 36, and any factor above 1 stops at 255.
ImU32 with_alpha_scaled(ImU32 colour, float factor)
{
    const uint32_t alpha = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    const auto scaled = static_cast<uint32_t>(std::lround(static_cast<float>(alpha) * factor));
    return (colour & ~IM_COL32_A_MASK) | (std::min<uint32_t>(scaled, 255) << IM_COL32_A_SHIFT);
}

CardStyle standard_card()
{
    const Palette& p = current_palette();
    return CardStyle{p.card_fill, p.border, 10, 14};
}

// Draws `content` inside a filled, optionally bordered frame whose height is known only once the
// content is drawn. Afterwards one dummy item of the card's full size stands in for it in the
// layout.
void card(const CardStyle& style, const std::function<void()>& content)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A window that skips items draws nothing, and `content` is not called at all.
    if (window->SkipItems)
        return;
    ImDrawList* draw_list = window->DrawList;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // At least two margins wide, so the inner width `width - 2 * margin` is never negative.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 2 * style.margin);

    // The content is drawn first, on the upper channel; the frame goes under
    // it once its height is known. Each card has its own splitter, so cards
    // nest.
    ImDrawListSplitter splitter;
    splitter.Split(draw_list, 2);
    splitter.SetCurrentChannel(draw_list, 1);

    // The content's right edge is the card's inner edge: widgets that take the
    // available width stop at the margin.
    const float saved_work_max_x = window->WorkRect.Max.x;
    const float saved_content_max_x = window->ContentRegionRect.Max.x;
    const float inner_right = start.x + width - style.margin;
    // Both the work rectangle and the content region are narrowed, and they must be restored below
    // before anything after the card is laid out.
    window->WorkRect.Max.x = inner_right;
    window->ContentRegionRect.Max.x = inner_right;

    ImGui::SetCursorScreenPos(ImVec2(start.x + style.margin, start.y + style.margin));
    ImGui::BeginGroup();
    // The zero-height dummy makes the group span the inner width. Moving the cursor back by one
    // item spacing starts the content right at the margin, not a spacing below it.
    ImGui::Dummy(ImVec2(width - 2 * style.margin, 0)); // the content claims the whole width
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    content();
    ImGui::EndGroup();
    // The frame ends one margin below the group's last item.
    const float bottom = ImGui::GetItemRectMax().y + style.margin;

    window->WorkRect.Max.x = saved_work_max_x;
    window->ContentRegionRect.Max.x = saved_content_max_x;

    splitter.SetCurrentChannel(draw_list, 0);
    const ImVec2 end(start.x + width, bottom);
    draw_list->AddRectFilled(start, end, style.fill, style.rounding);
    if (style.border)
        draw_list->AddRect(start, end, *style.border, style.rounding, 0, 1.0f);
    splitter.Merge(draw_list);

    // The cursor goes back to the card's corner and one dummy reserves its whole area. For
    // example, start y 100 and content ending at 180 with a 14-point margin give a bottom of 194
    // and a dummy 94 tall.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, bottom - start.y));
}

// `gap` is compared with the style's item spacing: the part beyond it becomes a dummy item, and a
// shortfall moves the cursor up. With a spacing of 8, a gap of 20 adds a 12-point dummy, and a gap
// of 4 moves the cursor up by 4.
void vertical_space(float gap)
{
    const float extra = gap - ImGui::GetStyle().ItemSpacing.y;
    if (extra > 0)
        ImGui::Dummy(ImVec2(0, extra));
    else if (extra < 0)
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}

void align_right(float width)
{
    ImGui::SameLine();
    const float x = ImGui::GetWindowContentRegionMax().x - width;
    // The cursor moves only rightward. When the width doesn't fit, the item stays just after the
    // previous one rather than overlapping it.
    if (x > ImGui::GetCursorPosX())
        ImGui::SetCursorPosX(x);
}

void spinner(Ui& ui, float size)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    const float radius = size / 2 - 1.5f;
    const ImVec2 centre(pos.x + size / 2, pos.y + size / 2);
    // A three-quarter arc turning at 6 radians per second of ImGui time. The 80 ms repaint request
    // keeps it moving on each frame it is drawn, even without input.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
    draw_list->PathStroke(current_palette().text, 0, 2.0f);
    ui.request_repaint_within(std::chrono::milliseconds(80));
}

bool probed_button(Ui& ui, std::string_view label, ImVec2 min_size)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The size grows from `min_size` to fit the label plus frame padding. The label is measured
    // with text after "##" hidden, as Button shows it. It is copied into a std::string because
    // Button needs a NUL-terminated string.
    const ImVec2 label_size = ImGui::CalcTextSize(label.data(), label.data() + label.size(), true);
    const ImVec2 size(std::max(min_size.x, label_size.x + 2 * style.FramePadding.x),
                      std::max(min_size.y, label_size.y + 2 * style.FramePadding.y));
    const std::string text(label);
    const bool clicked = ImGui::Button(text.c_str(), size);
    ui.probe.note_last_item(label);
    return clicked;
}

void text_at(Ui& ui, std::string_view text, float size, ImU32 colour)
{
    ImFont* font = ui.fonts.font_at(size);
    if (font)
        ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    const std::string shown = with_no_break_spaces_in_guillemets(text);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    if (font)
        ImGui::PopFont();
    // The probe gets the text as passed in, before the guillemet spaces are replaced.
    ui.probe.note_text(text);
}

void section_heading(Ui& ui, std::string_view text)
{
    text_at(ui, text, 12.5f, current_palette().accent);
}

bool action_button(Ui& ui, std::string_view text, ImU32 fill, bool enabled)
{
    const Palette& p = current_palette();
    const ImU32 colour = enabled ? fill : p.disabled_action;
    const float label_size = 15.5f;
    // Width is the smaller of the available width and 360, but never less than the label plus
    // padding. The label is measured at 15.5 with the same font the button pushes.
    const float width = std::max(std::min(ImGui::GetContentRegionAvail().x, ACTION_BUTTON_MAX_WIDTH),
                                 text_size(ui, text, label_size).x + 2 * ImGui::GetStyle().FramePadding.x);

    // A filled button keeps its fill under the pointer and when pressed.
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour);
    ImGui::PushStyleColor(ImGuiCol_Text, WHITE);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, WIDGET_ROUNDING);
    // When no font exists for the size, the current font is pushed, so the unconditional PopFont
    // below stays paired.
    if (ImFont* font = ui.fonts.font_at(label_size))
        ImGui::PushFont(font);
    else
        ImGui::PushFont(ImGui::GetFont());
    ImGui::BeginDisabled(!enabled);
    const std::string label(text);
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(width, ACTION_BUTTON_HEIGHT));
    ImGui::EndDisabled();
    ImGui::PopFont();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    ui.probe.note_last_item(text);
    // The fill is the same in all three states, and a disabled button uses the palette's disabled
    // colour. Clicks are also tested against `enabled`, so a disabled button never reports one.
    return clicked && enabled;
}

bool icon_tile_button(Ui& ui, Icon icon, std::string_view label, ImU32 colour)
{
    // A 96 × 58 tile: a 24-point icon centred 20 points below the top, with the label centred 11
    // points above the bottom.
    const bool clicked = tile_area(ui, label, ImVec2(96, 58));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float centre_x = (min.x + max.x) / 2;
    if (ImGui::IsItemHovered())
        ImGui::GetWindowDrawList()->AddRectFilled(min, max, current_palette().hover_highlight, WIDGET_ROUNDING);
    paint_icon_at(ui, ImVec2(centre_x, min.y + 20), 24, icon, colour);
    centred_text(ui, ImVec2(centre_x, max.y - 11), label, 12.5f, colour);
    return clicked;
}

bool page_tab_tile(Ui& ui, Icon icon, std::string_view label, ImU32 tile_colour)
{
    const bool clicked = tile_area(ui, label, ImVec2(130, 112));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 square_centre((min.x + max.x) / 2, min.y + 38);
    // A 72-point rounded square centred 38 points below the tile's top; hovering lowers its alpha
    // to 88%.
    const ImU32 fill = ImGui::IsItemHovered() ? with_alpha_scaled(tile_colour, 0.88f) : tile_colour;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(square_centre.x - 36, square_centre.y - 36),
                                              ImVec2(square_centre.x + 36, square_centre.y + 36), fill, 18);
    paint_icon_at(ui, square_centre, 38, icon, WHITE);
    centred_text(ui, ImVec2(square_centre.x, max.y - 12), label, 14, current_palette().text);
    return clicked;
}

bool top_tab_button(Ui& ui, Icon icon, std::string_view label, bool selected)
{
    const Palette& p = current_palette();
    const bool clicked = tile_area(ui, label, ImVec2(92, 54));
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    ImU32 colour = p.text;
    if (selected) {
        draw_list->AddRectFilled(min, max, p.window_fill, WIDGET_ROUNDING);
        // The border is inset by half a pixel so its 1-pixel line falls on whole pixels. A
        // selected tab gets the accent colour and no hover highlight.
        draw_list->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f), p.border,
                           WIDGET_ROUNDING, 0, 1.0f);
        colour = p.accent;
    } else if (ImGui::IsItemHovered()) {
        draw_list->AddRectFilled(min, max, p.hover_highlight, WIDGET_ROUNDING);
    }
    const float centre_x = (min.x + max.x) / 2;
    paint_icon_at(ui, ImVec2(centre_x, min.y + 18), 22, icon, colour);
    centred_text(ui, ImVec2(centre_x, max.y - 11), label, 12.5f, colour);
    return clicked;
}

std::optional<LevelBar> level_meter_bar(std::optional<float> level_db, float track_width)
{
    // No level, or a NaN, draws no bar.
    if (!level_db || std::isnan(*level_db))
        return std::nullopt;
    const float level = *level_db;
    // Maps −60..0 dB linearly onto 0..1, clamped. For example, −10 dB gives 50/60 ≈ 0.83, which is
    // orange (not above −6, above −14); on a 300-point track that is 250 points wide.
    const float fraction = std::clamp((level + 60.0f) / 60.0f, 0.0f, 1.0f);
    // At −60 dB or below the fraction is 0 and no bar is drawn, while any visible bar is at least
    // 12 points wide.
    if (!(fraction > 0.0f))
        return std::nullopt;
    const Palette& p = current_palette();
    const ImU32 colour = level > -6.0f ? p.red : level > -14.0f ? p.orange : p.green;
    return LevelBar{std::max(fraction * track_width, 12.0f), colour};
}

void level_meter(Ui& ui, std::string_view label, std::optional<float> level_db)
{
    const Palette& p = current_palette();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float row_width = ImGui::GetContentRegionAvail().x;
    // Reserves the whole row at once; the label and track are painted over it.
    const float row_height = 32; // the minimum interactive height
    ImGui::Dummy(ImVec2(row_width, row_height));
    ui.probe.note_last_item(label);

    const float middle = start.y + row_height / 2;
    const float body = text_style_size(TextStyle::Body);
    // The label is centred 85 points in, in a 170-point column, and the track starts after that
    // column plus one item spacing.
    centred_text(ui, ImVec2(start.x + 85, middle), label, body, p.muted);

    const float track_left = start.x + 170 + ImGui::GetStyle().ItemSpacing.x;
    // The track runs to the row's right edge, clamped at 0 when the row is narrower than the label
    // column. It is 12 points tall, centred on the row, and the bar is drawn over it from the same
    // left edge.
    const float track_width = std::max(0.0f, start.x + row_width - track_left);
    const ImVec2 track_min(track_left, middle - 6);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddRectFilled(track_min, ImVec2(track_left + track_width, middle + 6), p.field_fill, 6);
    if (std::optional<LevelBar> bar = level_meter_bar(level_db, track_width))
        draw_list->AddRectFilled(track_min, ImVec2(track_left + bar->width, middle + 6), bar->colour, 6);
}

std::string device_display_name(const std::optional<std::string>& saved_id, std::span<const AudioDevice> devices)
{
    // With no saved ID, the name is the system default, followed by the name of the first device
    // flagged as default, if any.
    if (!saved_id) {
        for (const AudioDevice& device : devices) {
            if (device.is_default)
                return "Par défaut de Windows (" + device.name + ")";
        }
        return "Par défaut de Windows";
    }
    for (const AudioDevice& device : devices) {
        if (device.id == *saved_id)
            return device.name;
    }
    // A saved ID that matches no listed device gets this text, which says the system default will
    // be used.
    return "Périphérique introuvable (le défaut de Windows sera utilisé)";
}

// The default entry comes first and is selected when no ID is chosen; picking it clears the ID.
// Devices are matched by ID and pushed under their index, so equal names don't clash. `changed` is
// only ever set to true, never cleared, and `probe` may be null.
void device_combo_items(std::span<const AudioDevice> devices, std::optional<std::string>& selected_id,
                        bool& changed, WidgetProbe* probe)
{
    const std::string default_label = device_display_name(std::nullopt, devices);
    const bool default_clicked = ImGui::Selectable(default_label.c_str(), !selected_id.has_value());
    if (probe)
        probe->note_last_item(default_label);
    if (default_clicked) {
        selected_id.reset();
        changed = true;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        const AudioDevice& device = devices[i];
        ImGui::PushID(static_cast<int>(i));
        const bool is_selected = selected_id && *selected_id == device.id;
        const bool clicked = ImGui::Selectable(device.name.c_str(), is_selected);
        if (probe)
            probe->note_last_item(device.name);
        if (clicked) {
            selected_id = device.id;
            changed = true;
        }
        ImGui::PopID();
    }
}

std::string quality_label(Quality quality, QualityLabelStyle style)
{
    // Bytes per hour is bytes per second × 3600, rounded. The combo style puts it in parentheses;
    // the other style puts it after a dash.
    const std::string per_hour =
        "environ " + format_size(static_cast<uint64_t>(std::llround(recording_bytes_per_second(quality) * 3600.0))) +
        " par heure";
    const std::string label(choice_of(quality).label);
    return style == QualityLabelStyle::Combo ? label + " (" + per_hour + ")" : label + " — " + per_hour;
}

std::string disk_estimate_label(Quality quality, float planned_hours)
{
    // Negative planned hours count as zero bytes.
    const double hours = std::max(static_cast<double>(planned_hours), 0.0);
    const double bytes = std::round(hours * 3600.0 * recording_bytes_per_second(quality));
    uint64_t byte_count = 0;
    // This literal, as a double, equals 2^64, so any value at or beyond it saturates, and every
    // smaller positive value fits the cast.
    if (bytes >= 18446744073709551615.0)
        byte_count = UINT64_MAX;
    else if (bytes > 0)
        byte_count = static_cast<uint64_t>(bytes);
    const std::string size = format_size(byte_count);

    const double whole = std::round(static_cast<double>(planned_hours));
    // Hours within 0.01 of a whole number are shown with no decimals, for example 1.996 as 2;
    // others, such as 2.5, get one decimal.
    const std::string hours_text = std::fabs(static_cast<double>(planned_hours) - whole) < 0.01
                                       ? decimal_comma_text(whole, 0)
                                       : decimal_comma_text(static_cast<double>(planned_hours), 1);
    return "≈ " + size + " pour " + hours_text + " h";
}

void wrapped_text_at(Ui& ui, std::string_view text, float size, ImU32 colour)
{
    // A wrap position of 0 wraps at the content region's right edge.
    ImGui::PushTextWrapPos(0.0f);
    text_at(ui, text, size, colour);
    ImGui::PopTextWrapPos();
}

bool probed_radio(Ui& ui, std::string_view label, bool active)
{
    // The group makes the radio button and its separately clickable label a single last item for
    // the probe. A click on either one counts.
    ImGui::BeginGroup();
    const std::string id = "##" + std::string(label);
    bool clicked = ImGui::RadioButton(id.c_str(), active);
    clicked |= wrapped_control_label(label);
    ImGui::EndGroup();
    ui.probe.note_last_item(label);
    return clicked;
}

void label_text(Ui& ui, std::string_view text, ImU32 colour, float size)
{
    wrapped_text_at(ui, text, size, colour);
    ui.probe.note_last_item(text);
}

bool probed_checkbox(Ui& ui, std::string_view label, bool& value)
{
    ImGui::BeginGroup();
    const std::string id = "##" + std::string(label);
    bool changed = ImGui::Checkbox(id.c_str(), &value);
    // A click on the label doesn't reach the checkbox, so it flips the value here.
    if (wrapped_control_label(label)) {
        value = !value;
        changed = true;
    }
    ImGui::EndGroup();
    ui.probe.note_last_item(label);
    return changed;
}

void status_dot(ImU32 colour)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // A 16 × 18 item with a 6-point dot at its centre.
    ImGui::Dummy(ImVec2(16, 18));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + 8, pos.y + 9), 6, colour, 20);
}

void accent_progress_bar(Ui& ui, float fraction, std::string_view text)
{
    ui.probe.note_text(text);
    const Palette& p = current_palette();
    // NaN shows as empty, and other values are clamped to 0..1. The bar fills the available width.
    const float shown = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, p.accent);
    ImGui::ProgressBar(shown, ImVec2(-FLT_MIN, 0), "");
    ImGui::PopStyleColor();

    // The label crosses the fill's end at some value whatever its place, so
    // each side of that end draws it in the colour that reads there.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The label is drawn twice, each time clipped to one side of the fill's end. For example, 0.5
    // on a 200-point bar splits it 100 points from the left.
    const float fill_right = min.x + (max.x - min.x) * shown;
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos(std::round((min.x + max.x - extent.x) / 2), std::round((min.y + max.y - extent.y) / 2));
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->PushClipRect(min, ImVec2(fill_right, max.y), true);
    draw_list->AddText(pos, readable_on(p.accent), text.data(), text.data() + text.size());
    draw_list->PopClipRect();
    draw_list->PushClipRect(ImVec2(fill_right, min.y), max, true);
    draw_list->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    draw_list->PopClipRect();
}

// When the whole text is wider than `max_width`, it shows the longest start that fits with an
// ellipsis and puts the whole text in a hover tooltip. If not even the first character fits, only
// the ellipsis is shown.
void text_cut_to_width(Ui& ui, std::string_view text, float size, ImU32 colour, float max_width)
{
    ui.probe.note_text(text);
    const std::string whole = with_no_break_spaces_in_guillemets(text);
    std::string shown = whole;
    const bool cut = text_size(ui, shown, size).x > max_width;
    if (cut) {
        // The longest start that fits with the ellipsis, cut between characters.
        const std::string_view ellipsis = "…";
        const float room = max_width - text_size(ui, ellipsis, size).x;
        std::vector<size_t> cuts; // where each character after the first begins
        // Byte positions that are not UTF-8 continuation bytes (10xxxxxx), so every cut falls
        // between whole characters.
        for (size_t i = 1; i < shown.size(); ++i)
            if ((static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80)
                cuts.push_back(i);
        size_t fits = 0;
        auto low = cuts.begin();
        auto high = cuts.end();
        // The binary search relies on a longer start never measuring narrower than a shorter one.
        while (low < high) { // the cuts before `low` fit, those from `high` on do not
            const auto middle = low + (high - low) / 2;
            if (text_size(ui, std::string_view(shown).substr(0, *middle), size).x <= room) {
                fits = *middle;
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        std::string_view start = std::string_view(shown).substr(0, fits);
        // Trailing spaces are dropped so the ellipsis follows the last word.
        while (!start.empty() && start.back() == ' ')
            start.remove_suffix(1);
        shown = std::string(start) + std::string(ellipsis);
    }
    ImFont* font = ui.fonts.font_at(size);
    if (font)
        ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    if (font)
        ImGui::PopFont();
    if (cut && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        // The tooltip wraps at 30 font sizes.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
        ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Lays the text out line by line in whatever width is left, so it can continue on a line that
// other items started. Each pass draws up to the font's word-wrap position, then skips the spaces
// and newlines after it.
void flow_text(Ui& ui, std::string_view text, float size, ImU32 colour)
{
    ui.probe.note_text(text);
    const std::string shown = with_no_break_spaces_in_guillemets(text);
    ImFont* font = ui.fonts.font_at(size);
    if (!font)
        font = ImGui::GetFont();
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    const float scale = size / font->FontSize;
    const char* begin = shown.data();
    const char* const end = begin + shown.size();
    while (begin < end) {
        const float room = ImGui::GetContentRegionAvail().x;
        const char* stop = font->CalcWordWrapPositionA(scale, begin, end, room);
        // When nothing fits after earlier items, the text moves to a new line and tries again. At
        // a line's start it takes one UTF-8 character instead, so every pass moves forward.
        if (stop == begin) {
            if (!at_line_start()) {
                ImGui::NewLine();
                continue;
            }
            // Not even one word fits a whole line: cut it after a character.
            unsigned int c = 0;
            // The character's byte length, at least 1, so a zero length cannot stall the loop.
            stop = begin + std::max(1, ImTextCharFromUtf8(&c, begin, end));
        }
        const char* next = stop;
        while (next < end && (*next == ' ' || *next == '\n'))
            ++next;
        // The lines of one text stand as close as a wrapped label's; the
        // last keeps the usual space to what follows.
        const bool last = next >= end;
        if (!last)
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
        ImGui::TextUnformatted(begin, stop);
        if (!last)
            ImGui::PopStyleVar();
        begin = next;
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void flow_next_item(float width)
{
    ImGui::SameLine();
    // Moves to a new line only when less than `width` is left and something already stands on this
    // line.
    if (ImGui::GetContentRegionAvail().x < width && !at_line_start())
        ImGui::NewLine();
}

// Only an ASCII space right after « or right before » is replaced. The no-break space takes two
// bytes where the space took one, so each replacement adds one byte; the reserve leaves room for
// eight. For example, "« oui »" gets U+00A0 on both sides of "oui".
std::string with_no_break_spaces_in_guillemets(std::string_view text)
{
    static constexpr std::string_view OPENING = "« ";
    static constexpr std::string_view CLOSING = " »";
    static constexpr std::string_view NO_BREAK_SPACE = "\u00A0";
    std::string out;
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(OPENING)) {
            out += "«";
            out += NO_BREAK_SPACE;
            i += OPENING.size();
        } else if (rest.starts_with(CLOSING)) {
            out += NO_BREAK_SPACE;
            out += "»";
            i += CLOSING.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

bool probed_selectable(Ui& ui, std::string_view label, bool selected, ImVec2 size)
{
    // Copied into a std::string for Selectable's NUL-terminated label; `size` is passed through
    // unchanged.
    const std::string text(label);
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, size);
    ui.probe.note_last_item(label);
    return clicked;
}
