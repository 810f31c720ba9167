#include "analysis/summary/answer.h"

#include <gtest/gtest.h>

TEST(CleanAiOutput, RemovesEscapesAndEndMarkers)
{
    struct Case {
        std::string output;
        std::string answer;
    };
    const Case cases[] = {
        {"TITRE: A\nRESUME: B [end of text]\n", "TITRE: A\nRESUME: B"},
        {"  TITRE: Bud[end of text]get\n [end of text]", "TITRE: Budget"},
        {"\x1b[1;32mTITRE: A\x1b[0m\nRESUME: B [end of text]", "TITRE: A\nRESUME: B"},
        {"\x1bXTITRE: A [end of text]\x1b", "XTITRE: A"},
        {"TITRE: A [end of text]\x1b[12", "TITRE: A"},
        {"", ""},
        {" [end of text]\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_ai_output(c.output), c.answer) << c.output;
}

// The engine can lose the tail of its output, or stop at its token limit: the
// end marker is then missing and the last line may stop anywhere.
TEST(CleanAiOutput, DropsALastListItemThatMayBeCut)
{
    struct Case {
        std::string output;
        std::string answer;
    };
    const Case cases[] = {
        // Cut items are dropped, whatever list they belong to.
        {"ACTIONS:\n- au", "ACTIONS:"},
        {"ACTIONS:\n- 00:10:00 | À faire : envoyer\n- 01:40:00 | Décision : Envoyer le bud",
         "ACTIONS:\n- 00:10:00 | À faire : envoyer"},
        {"CHAPITRES:\n• 00:00:05 | Bilan | Les ventes", "CHAPITRES:"},
        {"- aucune [end of te", ""},
        // A line feed after the item shows that the item is whole.
        {"ACTIONS:\n- aucune\n", "ACTIONS:\n- aucune"},
        {"ACTIONS:\n- aucune\n  ", "ACTIONS:\n- aucune"},
        // A cut title or summary line stays: it is the best text there is.
        {"TITRE: Budget\nRESUME: L'équipe a fait", "TITRE: Budget\nRESUME: L'équipe a fait"},
        // The end marker vouches for the last line.
        {"ACTIONS:\n- aucune [end of text]", "ACTIONS:\n- aucune"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_ai_output(c.output), c.answer) << c.output;
}

TEST(ParseAiAnswer, FindsSectionsWhateverTheirMarks)
{
    struct Case {
        std::string answer;
        AiAnswer parsed;
    };
    const Case cases[] = {
        {"**TITRE:** Budget\n**RESUME:**\nL'équipe a fait le bilan.\r\n  Les ventes montent.  ",
         {"Budget", "L'équipe a fait le bilan. Les ventes montent.", {}, {}}},
        {"## TITRE: Un\nRésumé : Bilan du trimestre.", {"Un", "Bilan du trimestre.", {}, {}}},
        {"TITRE:\n\nLe titre\nAutre ligne\nRÉSUMÉ: x", {"Le titre", "x", {}, {}}},
        // A later header replaces the value, even with an empty one.
        {"TITRE: Premier\nRESUME: a\nTITRE:\nRESUME: b", {"", "b", {}, {}}},
        // Only the first colon counts: a chapter line is no header.
        {"CHAPITRES:\n"
         "00:00:05 | Sans puce | Ignoré\n"
         "• 00:00:05 | Bilan\n"
         "- 5:30 | Suite | Texte | de trop\n"
         "* 00:01:00 |  | phrase\n"
         "- pas une heure | titre\n"
         "- 00:02:00 sans barre\n"
         "-\n",
         {"", "", {}, {{"Bilan", "", 5'000}, {"Suite", "Texte", 330'000}, {"", "phrase", 60'000}}}},
        {"Actions et décisions : aucune\n"
         "- 00:14:02 | À faire : Julien envoie le budget.\n"
         "- 00:14:03 | À faire | Julien relance | le client.\n"
         "- 00:14:04 | À faire : | Claire relit.\n"
         "- Décision | prix validé\n"
         "* Relancer le fournisseur\n"
         "- Aucune.\n"
         "- aucun\n"
         "- 00:15:00 | Décision : aucune...\n"
         "- 00:16:00 |\n",
         {"",
          "",
          {"[00:14:02] À faire : Julien envoie le budget.", "[00:14:03] À faire : Julien relance : le client.",
           "[00:14:04] À faire : Claire relit.", "Décision \u2014 prix validé", "Relancer le fournisseur"},
          {}}},
        // Lines outside any section, or in the points section, are ignored.
        {"Voici la réponse.\nTITRE: T\nPOINTS CLÉS:\n- un point\nCHAPITRE: x\n- 1:00 | C",
         {"T", "", {}, {{"C", "", 60'000}}}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_ai_answer(c.answer);
        ASSERT_TRUE(parsed) << c.answer;
        EXPECT_EQ(*parsed, c.parsed) << c.answer;
    }
}

TEST(ParseAiAnswer, GivesNothingForAnUnusableAnswer)
{
    for (std::string answer : {"", "   \n", "Bonjour, voici la réponse.", "ACTIONS:\n- Aucune.", "ACTIONS: aucune",
                               "POINTS CLÉS:\n- un point", "CHAPITRES:\n- sans heure | x"})
        EXPECT_FALSE(parse_ai_answer(answer)) << answer;
}

TEST(CleanAiItem, RemovesTimeAndKind)
{
    struct Case {
        std::string action;
        std::string bare;
    };
    const Case cases[] = {
        {"[00:10:00] À faire : envoyer le budget.", "envoyer le budget."},
        {"[01:40:00] Décision : Envoyer le budget.", "Envoyer le budget."},
        {"  À faire :x  ", "x"},
        {"À faire :", ""},
        {"à faire : minuscule", "à faire : minuscule"},
        {"[sans espace]Décision : x", "[sans espace]Décision : x"},
        {"Décision — prix validé", "Décision — prix validé"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_ai_item(c.action), c.bare) << c.action;
}

TEST(CollectActions, DropsRepeatsAndSortsByTime)
{
    const std::vector<std::string> actions {
        "Relancer le client.",                       // untimed: last
        "[00:10:00] À faire : envoyer le budget.",   // part 1
        "[00:05:00] Décision : prix validé.",        //
        "[01:40:00] Décision : Envoyer le budget.",  // part 3, same wording
        "[01:41:00] À faire : envoyer le budget",    // no final ".": another wording
        "[00:00:30] Décision : ÉCRIRE LE COMPTE RENDU.",
        "[00:00:40] À faire : écrire le compte rendu.",
        "Appeler Paul.",
        "[pas une heure] Décision : x",
    };
    const std::vector<std::string> expected {
        "[00:00:30] Décision : ÉCRIRE LE COMPTE RENDU.",
        "[00:05:00] Décision : prix validé.",
        "[00:10:00] À faire : envoyer le budget.",
        "[01:41:00] À faire : envoyer le budget",
        "Relancer le client.",
        "Appeler Paul.",
        "[pas une heure] Décision : x",
    };
    EXPECT_EQ(collect_actions(actions), expected);
    EXPECT_TRUE(collect_actions({}).empty());
}

// Through cleaning, parsing and collecting, an answer cut at its end gives
// neither a stray "au" action nor a second copy of an action.
TEST(CollectActions, ACutCopyOfAnActionIsNotListedTwice)
{
    auto part_1 = parse_ai_answer(clean_ai_output("ACTIONS:\n- 00:10:00 | À faire : envoyer le budget. [end of text]"));
    auto part_2 = parse_ai_answer(clean_ai_output("ACTIONS:\n- au"));
    auto part_3 = parse_ai_answer(
        clean_ai_output("ACTIONS:\n- 01:30:00 | À faire : relire.\n- 01:40:00 | Décision : Envoyer le budget"));
    ASSERT_TRUE(part_1);
    EXPECT_FALSE(part_2);
    ASSERT_TRUE(part_3);
    std::vector<std::string> all = part_1->actions;
    all.insert(all.end(), part_3->actions.begin(), part_3->actions.end());
    EXPECT_EQ(collect_actions(all),
              (std::vector<std::string> {"[00:10:00] À faire : envoyer le budget.", "[01:30:00] À faire : relire."}));
}
