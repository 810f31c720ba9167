/*
 * Covers the list helpers and merge_part_summaries, which turns part summaries into one title and
 * summary through the AI runner. ScriptedAiEngine answers each run with its next scripted reply
 * and records every prompt, and RecordedSummaryEvents collects the stage events the merge reports.
 * Summaries that fit go into one merge prompt. Otherwise they are merged in groups, round after
 * round, and the first error ends the merge.
 */
#include "analysis/summary/list_items.h"
#include "analysis/summary/summary_merge.h"

#include "support/scripted_ai_engine.h"

#include <gtest/gtest.h>

namespace {

// Joins count copies with single spaces, so words(3, "un") is "un un un", which gives summaries a
// known word count.
std::string words(size_t count, const std::string& word)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? " " : "") + word;
    return text;
}

} // namespace

TEST(StripBullet, TakesTheItemOfAListLine)
{
    struct Case {
        std::string line;
        std::optional<std::string> item;
    };
    // Leading spaces and one "-", "•" or "*" bullet are removed, and the star needs no space after
    // it. A bullet with nothing after it, a line with no bullet, an empty line and a numbered item
    // all give nothing.
    const Case cases[] = {
        {"  - Relancer le fournisseur", "Relancer le fournisseur"},
        {"\u2022 Relire la note", "Relire la note"},
        {"*Gras*", "Gras*"},
        {"-", std::nullopt},
        {" -  \t", std::nullopt},
        {"Relancer", std::nullopt},
        {"", std::nullopt},
        {"1. Premier", std::nullopt},
    };
    for (const auto& c : cases) {
        auto item = strip_bullet(c.line);
        // The item is copied into an optional string so that it compares to the expected value.
        EXPECT_EQ(item ? std::optional<std::string>(*item) : std::nullopt, c.item) << c.line;
    }
}

TEST(BulletList, WritesOneLinePerTextOrAucune)
{
    // An empty list still writes one "- aucune" line.
    EXPECT_EQ(bullet_list({}), "- aucune\n");
    EXPECT_EQ(bullet_list({"un", "deux"}), "- un\n- deux\n");
}

TEST(MergePartSummaries, MergesInOneRunWhenTheSummariesFit)
{
    ScriptedAiEngine engine {{"TITRE: Réunion\nRESUME: Tout."}};
    RecordedSummaryEvents stages;
    // Three 300-word summaries fit a single merge prompt, so the engine runs once and one stage is
    // reported.
    auto merged = merge_part_summaries({words(300, "un"), words(300, "deux"), words(300, "trois")}, "travail",
                                       engine.runner(), stages.sink());
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->title, "Réunion");
    EXPECT_EQ(merged->summary, "Tout.");
    ASSERT_EQ(engine.prompts.size(), 1u);
    // The summaries are joined by newlines, in input order, after "Résumés :".
    EXPECT_NE(engine.prompts[0].find("Résumés :\n" + words(300, "un") + "\n" + words(300, "deux") + "\n"),
              std::string::npos);
    EXPECT_EQ(stages.stages(), std::vector<std::string> {"Rédaction du résumé d'ensemble"});
}

TEST(MergePartSummaries, MergesGroupsInRoundsUntilTheyFit)
{
    // Eight summaries of 500 words: groups of three, three and two, then a
    // final merge of the three group summaries; an unusable group answer
    // leaves an empty summary, which the next round skips.
    std::vector<std::string> summaries;
    for (int i = 0; i < 8; ++i)
        summaries.push_back(words(500, "p" + std::to_string(i)));
    // Replies are consumed in order: three group merges, then the final merge. The second reply
    // has no RESUME line.
    ScriptedAiEngine engine {{"RESUME: groupe un", "je ne sais pas", "RESUME: groupe trois", "TITRE: Fin\nRESUME: Bilan"}};
    RecordedSummaryEvents stages;
    auto merged = merge_part_summaries(summaries, "travail", engine.runner(), stages.sink());
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(*merged, (AiAnswer {"Fin", "Bilan", {}, {}}));
    ASSERT_EQ(engine.prompts.size(), 4u);
    // The third prompt holds the last group, summaries 6 and 7 only.
    EXPECT_NE(engine.prompts[2].find("Résumés :\n" + summaries[6] + "\n" + summaries[7] + "<|im_end|>"),
              std::string::npos);
    // The final prompt carries the two usable group summaries.
    EXPECT_NE(engine.prompts[3].find("Résumés :\ngroupe un\n\ngroupe trois<|im_end|>"), std::string::npos);
    EXPECT_EQ(stages.stages().size(), 2u);
}

TEST(MergePartSummaries, StopsAtTheFirstFailure)
{
    std::vector<std::string> long_summaries(4, words(1000, "mot"));
    {
        // Four 1000-word summaries are merged in groups. The second engine run returns an error,
        // which comes back unchanged.
        ScriptedAiEngine engine {{"RESUME: a", std::unexpected("Travail de l'IA annulé.")}};
        RecordedSummaryEvents stages;
        auto merged = merge_part_summaries(long_summaries, "travail", engine.runner(), stages.sink());
        EXPECT_EQ(merged, std::unexpected("Travail de l'IA annulé."));
    }
    {
        // A reply with no TITRE or RESUME line is not a usable summary, and it ends in this error.
        ScriptedAiEngine engine {{"- aucune"}};
        RecordedSummaryEvents stages;
        auto merged = merge_part_summaries({"court"}, "travail", engine.runner(), stages.sink());
        EXPECT_EQ(merged, std::unexpected("L'IA n'a pas produit de résumé exploitable : réessayez."));
    }
    {
        ScriptedAiEngine engine;
        RecordedSummaryEvents stages;
        // When the sink is not listening, the merge fails before sending any prompt.
        stages.listening = false;
        EXPECT_FALSE(merge_part_summaries({"court"}, "travail", engine.runner(), stages.sink()));
        EXPECT_TRUE(engine.prompts.empty());
    }
}
