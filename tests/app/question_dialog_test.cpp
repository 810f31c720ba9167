/*
 * Drives ask_dialog headlessly once for each of its two buttons. It checks that the dialog asks
 * for a repaint when it first appears, sits centred, and gives its buttons minimum sizes. It also
 * checks that the dialog returns None on every frame until the click and then returns the clicked
 * answer exactly once. The draw lambda stops calling ask_dialog after a non-None answer, so the
 * window must be gone on the following frame.
 */
#include "app/question_dialog.h"

#include "support/headless_ui.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

TEST(AskDialog, AnswersOnceForTheClickedButtonAndStaysCentredUntilThen)
{
    struct Case {
        const char* button;
        DialogAnswer answer;
    };
    for (const Case c : {Case{"Oui, arrêter et fermer", DialogAnswer::First},
                         Case{"Non, continuer", DialogAnswer::Second}}) {
        HeadlessUi h;
        bool pending = true;
        std::vector<DialogAnswer> answers;
        // Runs every frame until an answer arrives. pending then turns false, so later frames skip
        // ask_dialog the way a caller that already has its answer would.
        auto draw = [&] {
            if (!pending)
                return;
            DialogAnswer a = ask_dialog(h.ui, "Un enregistrement est en cours",
                                        "Arrêter l'enregistrement et fermer le logiciel ?", "Oui, arrêter et fermer",
                                        "Non, continuer");
            answers.push_back(a);
            if (a != DialogAnswer::None)
                pending = false;
        };
        h.frame(draw);
        EXPECT_TRUE(h.ui.repaint_within.has_value()) << "a new window asks for the next frame at once";
        // The window is looked up only after this second frame.
        h.frame(draw);
        EXPECT_TRUE(h.window_shown("Un enregistrement est en cours"));
        ImGuiWindow* window = ImGui::FindWindowByName("Un enregistrement est en cours");
        ASSERT_TRUE(window);
        // The centre is the position plus half the size; on each axis it must lie within one point
        // of 410 and 330.
        EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 410, 1);
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 330, 1);
        const ProbedItem* first = h.ui.probe.find("Oui, arrêter et fermer");
        const ProbedItem* second = h.ui.probe.find("Non, continuer");
        ASSERT_TRUE(first && second);
        EXPECT_GE(first->max.x - first->min.x, 150);
        EXPECT_FLOAT_EQ(first->max.y - first->min.y, 40);
        EXPECT_GE(second->max.x - second->min.x, 110);

        // click drives frames through draw, so the answers from those frames are collected as
        // well.
        ASSERT_TRUE(h.click(c.button, draw));
        EXPECT_EQ(std::count(answers.begin(), answers.end(), c.answer), 1);
        EXPECT_EQ(answers.back(), c.answer);
        // Every answer except the last must be None, so the count of None is the total count minus
        // one.
        EXPECT_EQ(std::count(answers.begin(), answers.end(), DialogAnswer::None), long(answers.size()) - 1);
        h.frame(draw);
        EXPECT_FALSE(h.window_shown("Un enregistrement est en cours"));
    }
}
