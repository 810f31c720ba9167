#include "app/top_bar.h"

#include "app/pages/pages.h"
#include "app/ui.h"
#include "app/updater/update_window.h"
#include "app/widgets.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>

namespace {

constexpr float LOGO_SIZE = 34;
constexpr float NAME_SIZE = 18;
constexpr float NAME_GAP = 18;
constexpr float TAB_WIDTH = 92;
constexpr float TAB_HEIGHT = 54;
constexpr float TAB_SPACING = 6;
constexpr float ALL_TABS_WIDTH = PAGES.size() * (TAB_WIDTH + TAB_SPACING) - TAB_SPACING;
constexpr float UPDATE_CELL = 44;

float line_height_at(Ui& ui, float size)
{
    ImFont* font = ui.fonts.font_at(size);
    if (!font)
        return ImGui::GetTextLineHeight();
    ImGui::PushFont(font);
    const float height = ImGui::GetTextLineHeight();
    ImGui::PopFont();
    return height;
}

} // namespace

void top_bar(Ui& ui, const TopBarInputs& in, AppRequests& requests)
{
    const Palette& palette = current_palette();
    const bool recording = in.recording;
    const bool tabs_shown = in.obs_known && !recording;

    // One row, each item centred on the row's vertical centre.
    const float name_height = line_height_at(ui, NAME_SIZE);
    float row_height = std::max(name_height, in.logo ? LOGO_SIZE : 0.0f);
    if (tabs_shown)
        row_height = std::max(row_height, TAB_HEIGHT);
    const float top = ImGui::GetCursorPosY();
    auto centre_next = [&](float height) { ImGui::SetCursorPosY(top + (row_height - height) / 2); };

    if (in.logo) {
        const Texture& logo = *in.logo;
        const ImVec2 size = fit_into(ImVec2(static_cast<float>(logo.width_px), static_cast<float>(logo.height_px)),
                                     ImVec2(LOGO_SIZE, LOGO_SIZE));
        centre_next(size.y);
        ImGui::Image(logo.id, size);
        ImGui::SameLine();
    }
    centre_next(name_height);
    text_at(ui, "Morvela", NAME_SIZE, palette.text);

    // The preparation screen has no pages to go to.
    if (!in.obs_known)
        return;
    ImGui::SameLine(0, NAME_GAP);
    if (recording) {
        centre_next(ImGui::GetTextLineHeight());
        text_at(ui, "Enregistrement en cours", text_style_size(TextStyle::Body), palette.muted);
        ui.probe.note_last_item("Enregistrement en cours");
        return;
    }

    // Tabs that would pass the right edge (or the update button's place) go
    // on a line below, from the bar's left edge: a narrow or zoomed window
    // shows them all. They leave the name's line together, to stay one row
    // where the window's width allows it.
    const bool update_shown = known_update(in.update);
    const float tabs_right =
        ImGui::GetWindowContentRegionMax().x - (update_shown ? UPDATE_CELL + ImGui::GetStyle().ItemSpacing.x : 0.0f);
    float line_top = top;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TAB_SPACING, ImGui::GetStyle().ItemSpacing.y));
    for (size_t n = 0; n < PAGES.size(); ++n) {
        const PageEntry& tab = PAGES[n];
        if (n > 0)
            ImGui::SameLine();
        const float needed = n == 0 ? ALL_TABS_WIDTH : TAB_WIDTH;
        if (ImGui::GetCursorPosX() + needed > tabs_right) {
            line_top += (line_top == top ? row_height : TAB_HEIGHT) + TAB_SPACING;
            ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMin().x, line_top));
        } else if (line_top == top) {
            centre_next(TAB_HEIGHT);
        } else {
            ImGui::SetCursorPosY(line_top);
        }
        // A click selects its tab at once: the tabs after it see the new page.
        if (top_tab_button(ui, tab.icon, tab.label, in.page == tab.page))
            in.page = tab.page;
    }
    ImGui::PopStyleVar();

    if (update_shown) {
        align_right(UPDATE_CELL);
        centre_next(UPDATE_CELL);
        update_banner(ui, in.update, in.now, requests);
    }
}
