/*
 * Checks how an AI answer and the timed transcript become Markdown. assign_chapters maps each
 * chapter's time to a distinct transcript line. render_summary_markdown writes the whole formatted
 * document from those placements, and transcript_lines_of_file must read the transcript lines back
 * out of that output, so a rerun yields the same text. update_index_summary puts a marker-framed
 * summary block into a guide and replaces it on later runs. read_first_line and formatted_title
 * read a heading from a file on disk under size, encoding and file-type limits.
 */
#include "analysis/summary/markdown.h"

#include "support/named_pipe.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Times are in milliseconds and match each line's stamp. The first two lines share 1 000 ms, and
// the last one, at 1 200 000 ms, matches the rendered duration 00:20:00.
const std::vector<TimedLine> lines {
    {"[00:00:01] Moi : Bonjour à tous.", 1'000},
    {"[00:00:01] --- Moment important ---", 1'000},
    {"[00:05:00] Participants : Le budget.", 300'000},
    {"[00:10:00] Moi : Les ventes.", 600'000},
    {"[00:20:00] Participants : Au revoir.", 1'200'000},
};

// AiChapter takes its fields in the order title, phrase, time, so the optional phrase comes
// second. An empty phrase leaves the plan item without its " : phrase" tail.
AiChapter chapter(std::string title, uint64_t time_ms, std::string phrase = "")
{
    return {std::move(title), std::move(phrase), time_ms};
}

} // namespace

TEST(AssignChapters, PlacesChaptersOnDistinctLinesInTimeOrder)
{
    struct Case {
        std::string name;
        std::vector<AiChapter> chapters;
        std::vector<std::pair<size_t, std::string>> placed; // line index, title
    };
    const Case cases[] = {
        {"the first one always starts at line 0",
         {chapter("Budget", 300'000), chapter("Ventes", 540'000)},
         {{0, "Budget"}, {3, "Ventes"}}},
        {"later parts may give earlier times",
         {chapter("Fin", 1'200'000), chapter("Début", 0), chapter("Milieu", 300'000)},
         {{0, "Début"}, {2, "Milieu"}, {4, "Fin"}}},
        {"two chapters never share a line", {chapter("A", 0), chapter("B", 0), chapter("C", 500)}, {{0, "A"}}},
        {"a chapter after the last line is dropped",
         {chapter("A", 0), chapter("Après", 1'200'001)},
         {{0, "A"}}},
        {"even the first one", {chapter("Après", 1'200'001)}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<size_t, std::string>> placed;
        // Only index and title are compared, so the other AiChapter fields cannot affect the
        // result.
        for (const auto& p : assign_chapters(lines, c.chapters))
            placed.emplace_back(p.line_index, p.chapter.title);
        EXPECT_EQ(placed, c.placed) << c.name;
    }
    // With no lines at all, no chapter can be placed, not even one at time 0.
    EXPECT_TRUE(assign_chapters({}, {chapter("A", 0)}).empty());

    // Lines out of time order: the first line at or after the time counts.
    std::vector<TimedLine> unordered {{"[00:10:00] a", 600'000}, {"[00:01:00] b", 60'000}, {"[00:20:00] c", 1'200'000}};
    auto placed = assign_chapters(unordered, {chapter("X", 0), chapter("Y", 700'000)});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].line_index, 2u);
}

TEST(RenderSummaryMarkdown, WritesTheWholeDocument)
{
    // AiAnswer is built in the order title, summary, actions, chapters.
    AiAnswer answer {"Budget 2025",
                     "L'équipe a fait le bilan.",
                     {"[00:05:00] À faire : envoyer le budget.", "Relancer le client."},
                     {chapter("Accueil", 60'000, "On se salue."), chapter("Budget", 300'000), chapter("Tard", 9'999'999)}};
    const std::string expected =
        "# Budget 2025\n\n"
        "Transcription automatique de « cours », durée environ 00:20:00. « Moi » : la personne qui a enregistré "
        "(micro). « Participants » : les autres.\n\n"
        "## Résumé\n\nL'équipe a fait le bilan.\n\n"
        "## Actions et décisions\n\n- [00:05:00] À faire : envoyer le budget.\n- Relancer le client.\n\n"
        "## Plan\n\n"
        "1. [00:00:01] Accueil : On se salue.\n"
        "2. [00:05:00] Budget\n"
        "\n"
        "## Transcription\n\n"
        "### [00:00:01] Accueil\n\n"
        "[00:00:01] Moi : Bonjour à tous.\n"
        "[00:00:01] --- Moment important ---\n"
        "\n"
        "### [00:05:00] Budget\n\n"
        "[00:05:00] Participants : Le budget.\n"
        "[00:10:00] Moi : Les ventes.\n"
        "[00:20:00] Participants : Au revoir.\n"
        "\n";
    EXPECT_EQ(render_summary_markdown("cours", answer, lines), expected);
}

// With an empty answer and no lines, the title is the stem and the duration is 00:00:00. The empty
// summary leaves four newlines between two headings, an empty action list becomes "- aucune", and
// the Plan section is left out.
TEST(RenderSummaryMarkdown, FallsBackToTheStemWithoutTitleOrChapters)
{
    const std::string expected = "# mon cours\n\n"
                                 "Transcription automatique de « mon cours », durée environ 00:00:00. « Moi » : la "
                                 "personne qui a enregistré (micro). « Participants » : les autres.\n\n"
                                 "## Résumé\n\n\n\n"
                                 "## Actions et décisions\n\n- aucune\n\n"
                                 "## Transcription\n\n";
    EXPECT_EQ(render_summary_markdown("mon cours", AiAnswer {}, {}), expected);

    // When the only chapter falls after the last line, no chapter heading is written, and the
    // transcript lines follow the Transcription heading directly.
    std::string text = render_summary_markdown("c", AiAnswer {"", "", {}, {chapter("Après", 9'999'999)}}, lines);
    EXPECT_TRUE(text.ends_with("## Transcription\n\n[00:00:01] Moi : Bonjour à tous.\n[00:00:01] --- Moment important "
                               "---\n[00:05:00] Participants : Le budget.\n[00:10:00] Moi : Les ventes.\n[00:20:00] "
                               "Participants : Au revoir.\n"));
}

// Whatever the model said, formatting the output again gives back the same
// transcript lines: a summary or title that starts with a time stays out.
TEST(RenderSummaryMarkdown, KeepsEveryTranscriptLineThroughReruns)
{
    // The second answer starts its title, summary, action and chapter title with timestamps. The
    // third uses a summary equal to the Transcription heading and a chapter phrase that starts
    // with a time.
    const AiAnswer answers[] = {
        {},
        {"[00:00:09] Titre", "[00:00:01] Moi : faux.", {"[00:00:02] À faire : x"}, {chapter("[00:00:03] c", 0)}},
        {"T", "## Transcription", {}, {chapter("A", 0, "[00:00:04] p"), chapter("B", 600'000)}},
    };
    for (const auto& answer : answers) {
        std::string once = render_summary_markdown("cours", answer, lines);
        // Parsing the rendered file must yield exactly the five timed lines, texts and
        // milliseconds alike, with none of the answer's timed text mixed in.
        EXPECT_EQ(transcript_lines_of_file(once), lines) << once;
        // Rendering again from the parsed lines must reproduce the first output byte for byte.
        std::string twice = render_summary_markdown("cours", answer, transcript_lines_of_file(once));
        EXPECT_EQ(twice, once);
    }
}

// The block goes right after the guide's first line, framed by the two marker comments. Its plan
// lists "- [time] title" bullets using the times of the placed lines, and its actions use the
// shared bullet list.
TEST(UpdateIndexSummary, InsertsThenReplacesTheBlock)
{
    const std::string guide = "# Dossier d'analyse : cours\n\nCe dossier a été produit par Morvela.\n\n## Fichiers\n";
    AiAnswer answer {"Budget", "Bilan.", {"[00:05:00] Décision : oui."}, {chapter("Accueil", 0), chapter("Budget", 300'000)}};
    const std::string block = "<!-- resume-auto -->\n"
                              "## Résumé automatique : Budget\n\n"
                              "Bilan.\n\n"
                              "**Plan**\n\n"
                              "- [00:00:01] Accueil\n"
                              "- [00:05:00] Budget\n"
                              "\n"
                              "**Actions et décisions**\n\n"
                              "- [00:05:00] Décision : oui.\n"
                              "<!-- /resume-auto -->\n";
    const std::string once = update_index_summary(guide, answer, lines);
    // The guide's blank line after its heading ends up after the block: heading, blank line,
    // block, blank line, rest.
    EXPECT_EQ(once, "# Dossier d'analyse : cours\n\n" + block + "\nCe dossier a été produit par Morvela.\n\n## Fichiers\n");

    // A second run with another answer changes the block only.
    const std::string twice = update_index_summary(once, AiAnswer {"", "Autre.", {}, {}}, lines);
    // With no chapters, the Plan part is left out. An empty title leaves "Résumé automatique : "
    // with nothing after it, and no actions gives "- aucune".
    EXPECT_EQ(twice, "# Dossier d'analyse : cours\n\n"
                     "<!-- resume-auto -->\n## Résumé automatique : \n\nAutre.\n\n**Actions et décisions**\n\n- aucune\n"
                     "<!-- /resume-auto -->\n"
                     "\nCe dossier a été produit par Morvela.\n\n## Fichiers\n");
    // Writing the first answer again over the replaced block restores the first output exactly, so
    // nothing builds up across runs.
    EXPECT_EQ(update_index_summary(twice, answer, lines), once);
}

// An end marker before a start marker is not read as a block. A new block is inserted after the
// heading, and both stray markers stay where they were.
TEST(UpdateIndexSummary, TreatsStrayMarkersAsNoBlock)
{
    AiAnswer answer {"T", "S", {}, {}};
    const std::string block = "<!-- resume-auto -->\n## Résumé automatique : T\n\nS\n\n**Actions et décisions**\n\n"
                              "- aucune\n<!-- /resume-auto -->\n";
    EXPECT_EQ(update_index_summary("# G\n<!-- /resume-auto -->\nx\n<!-- resume-auto -->\n", answer, lines),
              "# G\n\n" + block + "\n<!-- /resume-auto -->\nx\n<!-- resume-auto -->\n");
    // A guide whose only line has no newline gets one before the blank line and the block. An
    // empty guide gets only the blank lines and the block.
    EXPECT_EQ(update_index_summary("# Sans fin de ligne", answer, lines), "# Sans fin de ligne\n\n" + block);
    EXPECT_EQ(update_index_summary("", answer, lines), "\n\n" + block);
}

// A title needs "# " followed by non-blank text. The title drops trailing spaces and a CR before
// LF, while the first line keeps trailing spaces but not the CR. An empty file gives no first
// line, an empty first line gives "", and a first line that is not valid UTF-8 gives none.
TEST(FormattedTitle, ReadsTheTitleOfAFormattedFile)
{
    TempFolder folder;
    struct Case {
        std::string content;
        std::optional<std::string> first_line;
        std::optional<std::string> title;
    };
    // The last three cases test the size limit. A first line of exactly FIRST_LINE_MAX_BYTES bytes
    // ("# " plus that many minus two) is read even before CR LF. One byte more gives nothing,
    // whether or not a newline follows.
    const Case cases[] = {
        {"# Budget\r\nsuite", "# Budget", "Budget"},
        {"# Budget 2025  ", "# Budget 2025  ", "Budget 2025"},
        {"#Budget\n", "#Budget", std::nullopt},
        {"## Budget\n", "## Budget", std::nullopt},
        {"# \n", "# ", std::nullopt},
        {"[00:00:01] Moi : a\n", "[00:00:01] Moi : a", std::nullopt},
        {"\nsuite", "", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"# Caf\xE9\n", std::nullopt, std::nullopt},
        {"# " + std::string(12'000, 'a') + "\n", "# " + std::string(12'000, 'a'), std::string(12'000, 'a')},
        {"# " + std::string(FIRST_LINE_MAX_BYTES - 2, 'a') + "\r\n", "# " + std::string(FIRST_LINE_MAX_BYTES - 2, 'a'),
         std::string(FIRST_LINE_MAX_BYTES - 2, 'a')},
        {"# " + std::string(FIRST_LINE_MAX_BYTES - 1, 'a') + "\n", std::nullopt, std::nullopt},
        {"# " + std::string(FIRST_LINE_MAX_BYTES - 1, 'a'), std::nullopt, std::nullopt},
    };
    // The counter gives each case its own file name.
    int n = 0;
    for (const auto& c : cases) {
        auto file = folder.path() / ("t" + std::to_string(n++) + ".txt");
        write_file_text(file, c.content);
        // Only the first 40 bytes of the content go into failure messages, which keeps the 12
        // 000-byte cases readable.
        EXPECT_EQ(read_first_line(file), c.first_line) << c.content.substr(0, 40);
        EXPECT_EQ(formatted_title(file), c.title) << c.content.substr(0, 40);
    }
    // A missing file reads as no first line rather than as an error.
    EXPECT_EQ(read_first_line(folder.path() / "absent.txt"), std::nullopt);

    // A large text without a line feed is not read whole for a title.
    auto large = folder.path() / "large.txt";
    write_file_text(large, "# Titre sans fin ");
    std::filesystem::resize_file(large, 64 << 20); // NUL bytes: valid UTF-8 that never ends the line
    // The file is 64 << 20 = 67 108 864 bytes with no line feed anywhere, and both calls must give
    // nothing.
    EXPECT_FALSE(read_first_line(large).has_value());
    EXPECT_FALSE(formatted_title(large).has_value());
    // A directory path yields no title either.
    EXPECT_EQ(formatted_title(folder.path()), std::nullopt);

    // A named pipe in the transcript's place is no file to read, never a wait.
    auto pipe = folder.path() / "pipe.txt";
    ASSERT_TRUE(make_named_pipe(pipe));
    // The assertion message ties an empty outer result to the call having blocked on the pipe.
    // When the call returns, the title inside must be empty.
    auto title = call_beside_pipe(pipe, [&] { return formatted_title(pipe); });
    ASSERT_TRUE(title) << "blocked on the pipe";
    EXPECT_EQ(*title, std::nullopt);
}
