#include "app/widgets.h"

#include "app/icon_painter.h"
#include "support/headless_ui.h"
#include "theme/palette.h"
#include "theme/theme.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace {

float width_of(const ProbedItem* item)
{
    return item ? item->max.x - item->min.x : -1;
}

float height_of(const ProbedItem* item)
{
    return item ? item->max.y - item->min.y : -1;
}

} // namespace

TEST(ActionButton, TakesTheColumnUpTo360PointsAnd40High)
{
    HeadlessUi h;
    h.frame([&] {
        ImGui::BeginChild("narrow", ImVec2(300, 200));
        action_button(h.ui, "Étroit", light_palette().red, true);
        ImGui::EndChild();
        action_button(h.ui, "Large", light_palette().red, true);
        card(standard_card(), [&] { action_button(h.ui, "Carte", light_palette().red, true); });
    });
    EXPECT_FLOAT_EQ(width_of(h.ui.probe.find("Étroit")), 300);
    EXPECT_FLOAT_EQ(width_of(h.ui.probe.find("Large")), 360);
    EXPECT_FLOAT_EQ(height_of(h.ui.probe.find("Large")), 40);
    // In a card the content stops at the 14-point margin on both sides.
    const ProbedItem* in_card = h.ui.probe.find("Carte");
    ASSERT_TRUE(in_card);
    EXPECT_FLOAT_EQ(in_card->min.x - h.ui.probe.find("Large")->min.x, 14);
}

TEST(ActionButton, ClicksWhenEnabledAndNeverWhenDisabled)
{
    HeadlessUi h;
    int enabled_clicks = 0;
    int disabled_clicks = 0;
    auto draw = [&] {
        enabled_clicks += action_button(h.ui, "Démarrer l'enregistrement", light_palette().red, true);
        disabled_clicks += action_button(h.ui, "Télécharger OBS", light_palette().red, false);
    };
    ASSERT_TRUE(h.click("Démarrer l'enregistrement", draw));
    ASSERT_TRUE(h.click("Télécharger OBS", draw));
    EXPECT_EQ(enabled_clicks, 1);
    EXPECT_EQ(disabled_clicks, 0);
}

TEST(TopTabButton, ClickSelectsTheTabInTheSameFrameAndPaintsIconsAtTheirPixelSize)
{
    HeadlessUi h;
    int page = 0;
    std::vector<int> selected_seen;
    auto draw = [&] {
        const std::pair<Icon, const char*> tabs[] = {{Icon::House, "Accueil"},
                                                     {Icon::Video, "Enregistrer"},
                                                     {Icon::ListVideo, "Enregistrements"},
                                                     {Icon::FileText, "Transcrire"},
                                                     {Icon::Settings, "Réglages"}};
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 9));
        for (int n = 0; n < 5; ++n) {
            if (n > 0)
                ImGui::SameLine();
            if (top_tab_button(h.ui, tabs[n].first, tabs[n].second, page == n))
                page = n;
            if (page == n)
                selected_seen.push_back(n);
        }
        ImGui::PopStyleVar();
    };
    h.frame(draw);
    const ProbedItem* tab = h.ui.probe.find("Transcrire");
    ASSERT_TRUE(tab);
    EXPECT_FLOAT_EQ(width_of(tab), 92);
    EXPECT_FLOAT_EQ(height_of(tab), 54);

    selected_seen.clear();
    ASSERT_TRUE(h.click("Transcrire", draw));
    EXPECT_EQ(page, 3);
    EXPECT_EQ(selected_seen.back(), 3) << "the clicked tab is drawn selected in the frame of the click";

    // Icons are 22 x 22: the selected one in the accent, the others in the text colour.
    h.frame(draw);
    const std::string accent_uri = icon_svg({premultiplied_rgba(light_palette().accent), 22, 1.75f,
                                             icon_id(Icon::FileText)})
                                       .uri;
    auto uploaded = std::find_if(h.uploads.begin(), h.uploads.end(),
                                 [&](const RecordedUpload& u) { return u.name == accent_uri; });
    ASSERT_NE(uploaded, h.uploads.end());
    EXPECT_EQ(uploaded->width_px, 22);
    EXPECT_EQ(uploaded->height_px, 22);
}

TEST(PaintIcon, RastersAtThePhysicalPixelSize)
{
    HeadlessUi h(ImVec2(820, 660), 1.5f);
    h.frame([&] { paint_icon(h.ui, ImVec2(10, 10), ImVec2(32, 32), Icon::Download, light_palette().accent); });
    ASSERT_EQ(h.uploads.size(), 1u);
    EXPECT_EQ(h.uploads[0].name, "bytes://lucide/download.c=1260c4ff.sw=3fe00000.svg");
    EXPECT_EQ(h.uploads[0].width_px, 33);
    EXPECT_EQ(h.uploads[0].height_px, 33);
}

TEST(Tiles, HaveTheirExactSizesAndClick)
{
    HeadlessUi h;
    int marks = 0;
    int tiles = 0;
    auto draw = [&] {
        marks += icon_tile_button(h.ui, Icon::Flag, "Marquer", WHITE);
        tiles += page_tab_tile(h.ui, Icon::Folder, "Enregistrements", light_palette().accent);
    };
    ASSERT_TRUE(h.click("Marquer", draw));
    ASSERT_TRUE(h.click("Enregistrements", draw));
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(tiles, 1);
    EXPECT_FLOAT_EQ(width_of(h.ui.probe.find("Marquer")), 96);
    EXPECT_FLOAT_EQ(height_of(h.ui.probe.find("Marquer")), 58);
    EXPECT_FLOAT_EQ(width_of(h.ui.probe.find("Enregistrements")), 130);
    EXPECT_FLOAT_EQ(height_of(h.ui.probe.find("Enregistrements")), 112);
}

TEST(LevelMeter, BarWidthAndColourFollowTheLevel)
{
    const Palette& p = light_palette();
    struct Case {
        std::optional<float> level;
        std::optional<float> width; // over a 240-point track
        ImU32 colour;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},
        {-60.0f, std::nullopt, 0},
        {-75.0f, std::nullopt, 0},
        {std::nanf(""), std::nullopt, 0},
        {-59.9f, 12.0f, p.green},
        {-14.0f, 184.0f, p.green},
        {-6.0f, 216.0f, p.orange},
        {-5.9f, 216.4f, p.red},
        {0.0f, 240.0f, p.red},
        {6.0f, 240.0f, p.red},
    };
    for (const Case& c : cases) {
        std::optional<LevelBar> bar = level_meter_bar(c.level, 240);
        ASSERT_EQ(bar.has_value(), c.width.has_value()) << (c.level ? *c.level : 999);
        if (bar) {
            EXPECT_NEAR(bar->width, *c.width, 0.01);
            EXPECT_EQ(bar->colour, c.colour) << *c.level;
        }
    }
    HeadlessUi h;
    h.frame([&] { level_meter(h.ui, "Micro", -20.0f); });
    EXPECT_FLOAT_EQ(height_of(h.ui.probe.find("Micro")), 32);
}

TEST(DeviceTexts, DisplayNameAndComboItems)
{
    const std::vector<AudioDevice> devices = {{"mic-1", "Casque USB", true}, {"mic-2", "Micro interne", false}};
    EXPECT_EQ(device_display_name(std::nullopt, devices), "Par défaut de Windows (Casque USB)");
    EXPECT_EQ(device_display_name(std::nullopt, std::vector<AudioDevice>{{"x", "X", false}}),
              "Par défaut de Windows");
    EXPECT_EQ(device_display_name(std::string("mic-2"), devices), "Micro interne");
    EXPECT_EQ(device_display_name(std::string("gone"), devices),
              "Périphérique introuvable (le défaut de Windows sera utilisé)");

    HeadlessUi h;
    std::optional<std::string> selected;
    bool changed = false;
    auto draw = [&] {
        device_combo_items(devices, selected, changed);
        h.ui.probe.note_last_item("last");
    };
    h.frame(draw);
    const ProbedItem* last = h.ui.probe.find("last"); // "Micro interne"
    ASSERT_TRUE(last);
    h.io().MousePos = ImVec2(last->min.x + 5, (last->min.y + last->max.y) / 2);
    h.frame(draw);
    h.io().MouseDown[0] = true;
    h.frame(draw);
    h.io().MouseDown[0] = false;
    h.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(selected, "mic-2");
}

TEST(DiskEstimateLabel, SizeAndHoursTexts)
{
    EXPECT_EQ(disk_estimate_label(Quality::Economique, 1.0f), "≈ 848 Mo pour 1 h");
    EXPECT_EQ(disk_estimate_label(Quality::Standard, 1.0f), "≈ 1,97 Go pour 1 h");
    EXPECT_EQ(disk_estimate_label(Quality::Haute, 1.5f), "≈ 5,66 Go pour 1,5 h");
    EXPECT_EQ(disk_estimate_label(Quality::Standard, 0.7f), "≈ 1,38 Go pour 0,7 h");
    EXPECT_EQ(disk_estimate_label(Quality::Standard, 2.995f), "≈ 5,91 Go pour 3 h");
    EXPECT_EQ(disk_estimate_label(Quality::Standard, -1.0f), "≈ 0 Mo pour -1 h");
}

TEST(NoBreakSpacesInGuillemets, BindTheGuillemetToItsWord)
{
    const struct {
        const char* text;
        const char* drawn;
    } cases[] = {
        {"vos paroles (« Moi ») et", "vos paroles («\u00A0Moi\u00A0») et"},
        {"Activez « Ne pas déranger » dans", "Activez «\u00A0Ne pas déranger\u00A0» dans"},
        {"«Moi»", "«Moi»"},
        {"« », « »", "«\u00A0», «\u00A0»"}, // one space, taken by the first guillemet
        {"sans guillemets", "sans guillemets"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_no_break_spaces_in_guillemets(c.text), c.drawn) << c.text;
}

// Long texts in a narrow column: nothing drawn passes the column's right edge.
TEST(NarrowColumn, CutTextsWrappedLabelsAndFlowingRowsStayInside)
{
    HeadlessUi h;
    const std::string long_text = "Budget 2025 : décisions du comité de direction et suites à donner";
    const float column = 220;
    float right_edge = 0;
    float cut_width = 0;
    float short_width = 0;
    float cursor_max_x = 0;
    bool value = false;
    auto draw = [&] {
        ImGui::BeginChild("narrow", ImVec2(column, 600));
        right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        text_cut_to_width(h.ui, long_text, 15, light_palette().text, 150);
        cut_width = ImGui::GetItemRectSize().x;
        text_cut_to_width(h.ui, "Point hebdo", 15, light_palette().text, 150);
        short_width = ImGui::GetItemRectSize().x;
        probed_checkbox(h.ui, long_text, value);
        probed_radio(h.ui, "Légère : plus rapide, quelques erreurs (environ 370 Mo à télécharger)", false);
        status_dot(light_palette().green);
        ImGui::SameLine();
        flow_text(h.ui, "Notifications", 15, light_palette().text);
        ImGui::SameLine();
        flow_text(h.ui, "Activez « Ne pas déranger » dans Windows pour que vos notifications personnelles ne soient "
                        "pas enregistrées.",
                  15, light_palette().muted);
        flow_next_item(160);
        ImGui::Button("Ouvrir les réglages", ImVec2(160, 0));
        h.ui.probe.note_last_item("Ouvrir les réglages");
        cursor_max_x = ImGui::GetCurrentWindow()->DC.CursorMaxPos.x;
        ImGui::EndChild();
    };
    h.frame(draw);

    EXPECT_LE(cut_width, 150);
    EXPECT_GT(cut_width, 100); // cut near the limit, not at the first word
    EXPECT_LT(short_width, 100);
    // The probe knows each text whole, whatever was drawn of it.
    EXPECT_TRUE(h.ui.probe.shows_text(long_text));
    EXPECT_LE(cursor_max_x, right_edge + 0.5f);
    for (const ProbedItem& item : h.ui.probe.items)
        EXPECT_LE(item.max.x, right_edge + 0.5f) << item.label;
    // A button that no longer fits the row's line starts the next one.
    const ProbedItem* button = h.ui.probe.find("Ouvrir les réglages");
    ASSERT_TRUE(button);
    EXPECT_LT(button->min.x, right_edge - column / 2);

    // The wrapped label takes clicks like its box.
    ASSERT_TRUE(h.click(long_text, draw));
    EXPECT_TRUE(value);
}

// Over the fill the label turns white on the light theme's blue and dark on
// the dark theme's amber; over the empty track it keeps the text colour.
TEST(AccentProgressBar, TheLabelReadsOnTheFillAndOnTheTrack)
{
    HeadlessUi h;
    const ImU32 dark_text = IM_COL32(0x1C, 0x20, 0x28, 0xFF);
    const struct {
        bool dark;
        float fraction;
        ImU32 on_fill;
        bool label_on_fill;
    } cases[] = {
        {false, 0.97f, WHITE, true},
        {true, 0.97f, dark_text, true},
        {false, 0.0f, WHITE, false},
        {true, 0.0f, dark_text, false},
    };
    for (const auto& c : cases) {
        apply_theme(c.dark);
        size_t first_vertex = 0;
        std::vector<ImU32> colours;
        h.frame([&] {
            first_vertex = static_cast<size_t>(ImGui::GetWindowDrawList()->VtxBuffer.Size);
            accent_progress_bar(h.ui, c.fraction, "97 %");
            const ImDrawList* list = ImGui::GetWindowDrawList();
            for (size_t i = first_vertex; i < static_cast<size_t>(list->VtxBuffer.Size); ++i)
                colours.push_back(list->VtxBuffer[static_cast<int>(i)].col);
        });
        const bool on_fill = std::find(colours.begin(), colours.end(), c.on_fill) != colours.end();
        EXPECT_EQ(on_fill, c.label_on_fill) << c.dark << " " << c.fraction;
        if (!c.label_on_fill) {
            EXPECT_NE(std::find(colours.begin(), colours.end(), current_palette().text), colours.end());
        }
        EXPECT_TRUE(h.ui.probe.shows_text("97 %"));
    }
    apply_theme(false);
}
