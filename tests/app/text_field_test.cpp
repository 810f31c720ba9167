/*
 * Drives the single-line text field through a headless UI. It checks the field's character count,
 * its change and focus-loss reports, and its right-click menu entries for selecting, copying,
 * cutting and pasting. Every frame redraws the field through the fixture's draw callback, which
 * keeps the latest response in last.
 */
#include "app/text_field.h"

#include "support/headless_ui.h"

#include <gtest/gtest.h>

namespace {

struct FieldFixture {
    HeadlessUi h;
    std::string text = "bonjour";
    TextFieldResponse last;
    // The callback captures this, so a FieldFixture must stay where it was built; a copy would
    // still draw into the original.
    std::function<void()> draw = [this] { last = text_field(h.ui, "nom_formation", text, "Nom de la séance"); };

    // Right-clicks the field, then chooses the menu entry, then lets the
    // field carry it out.
    void use_menu(std::string_view entry)
    {
        // Mouse button 1 is the right button, which opens the field's menu.
        ASSERT_TRUE(h.click("nom_formation", draw, 1));
        ASSERT_TRUE(h.click(entry, draw));
        h.frame(draw);
        h.frame(draw);
    }
};

} // namespace

TEST(TextField, CountsCharactersAndReportsFocus)
{
    FieldFixture f;
    f.text = "Séance œuvre";
    f.h.frame(f.draw);
    // The count is twelve characters although the UTF-8 string holds more bytes, because é and œ
    // take two bytes each.
    EXPECT_EQ(f.last.character_count, 12u);
    ASSERT_TRUE(f.h.click("nom_formation", f.draw));
    f.h.type("!", f.draw);
    EXPECT_TRUE(f.last.changed);
    EXPECT_EQ(f.text, "Séance œuvre!");
    // Pressing the mouse far outside the field takes its focus, and that frame's response reports
    // lost_focus.
    f.h.io().MousePos = ImVec2(400, 600);
    f.h.io().MouseDown[0] = true;
    f.h.frame(f.draw);
    EXPECT_TRUE(f.last.lost_focus);
    f.h.io().MouseDown[0] = false;
    f.h.frame(f.draw);
}

TEST(TextField, SelectAllOnANeverFocusedFieldOnlyFocusesItThenSelectsEverything)
{
    FieldFixture f;
    f.use_menu("Tout sélectionner");
    f.h.type("X", f.draw);
    // The first Select all on a field that was never focused only focuses it, so the typed letter
    // is appended.
    EXPECT_EQ(f.text.size(), std::string("bonjour").size() + 1) << "nothing was selected: the letter is added";
    EXPECT_NE(f.text.find('X'), std::string::npos);

    f.use_menu("Tout sélectionner");
    f.h.type("Y", f.draw);
    EXPECT_EQ(f.text, "Y") << "everything was selected: the letter replaces it";
}

TEST(TextField, CopyCutAndPasteGoThroughTheClipboard)
{
    FieldFixture f;
    f.use_menu("Tout sélectionner"); // focuses
    f.use_menu("Tout sélectionner"); // selects all
    f.use_menu("Copier");
    EXPECT_STREQ(ImGui::GetClipboardText(), "bonjour");
    EXPECT_EQ(f.text, "bonjour");

    f.use_menu("Tout sélectionner");
    f.use_menu("Couper");
    EXPECT_EQ(f.text, "");
    EXPECT_STREQ(ImGui::GetClipboardText(), "bonjour");

    ImGui::SetClipboardText("deux\r\nlignes\tet tab");
    f.use_menu("Coller");
    // Carriage return, line feed and tab are removed rather than turned into spaces, so the pieces
    // join directly.
    EXPECT_EQ(f.text, "deuxligneset tab") << "a single-line field drops line ends and tabs";
}

TEST(TextField, MenuActsOnTheSelectionTheFieldHad)
{
    FieldFixture f;
    f.text = "bonjour monde";
    ASSERT_TRUE(f.h.click("nom_formation", f.draw)); // cursor at the end of the short text
    ImGuiIO& io = f.h.io();
    io.KeyShift = true;
    // Five shift+left presses, each a key-down frame followed by a key-up frame, select the last
    // five characters, monde.
    for (int i = 0; i < 5; ++i) {
        io.KeysDown[ImGuiKey_LeftArrow] = true;
        f.h.frame(f.draw);
        io.KeysDown[ImGuiKey_LeftArrow] = false;
        f.h.frame(f.draw);
    }
    io.KeyShift = false;
    // The menu acts on this selection even though the right click comes after it was made.
    f.use_menu("Copier");
    EXPECT_STREQ(ImGui::GetClipboardText(), "monde");
    f.use_menu("Couper");
    EXPECT_EQ(f.text, "bonjour ");
}
