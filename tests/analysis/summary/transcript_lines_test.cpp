#include "analysis/summary/transcript_lines.h"

#include <gtest/gtest.h>

#include <optional>

TEST(ParseHms, ReadsTwoOrThreeDigitFields)
{
    struct Case {
        std::string text;
        std::optional<uint64_t> ms;
    };
    const Case cases[] = {
        {"00:00:05", 5'000},
        {"01:02:03", 3'723'000},
        {" 5:30 ", 330'000},
        {"00:75:99", 4'599'000}, // fields are not range-checked
        {"100:00:00", 360'000'000},
        {"\t00:01:00\u00A0", 60'000},
        {"5", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"00::05", std::nullopt},
        {"00:05:", std::nullopt},
        {"00:0a:05", std::nullopt},
        {"-1:00", std::nullopt},
        {"+1:00", std::nullopt},
        {"00:00:05.5", std::nullopt},
        {"", std::nullopt},
        {"18446744073709551616:00", std::nullopt}, // a field beyond 64 bits
        {"18446744073709551615:00", std::nullopt}, // the total beyond 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_hms(c.text), c.ms) << c.text;
}

TEST(HmsText, WritesTwoDigitsAtLeast)
{
    EXPECT_EQ(hms_text(0), "00:00:00");
    EXPECT_EQ(hms_text(3'723'999), "01:02:03");
    EXPECT_EQ(hms_text(360'000'000), "100:00:00");
}

TEST(ParseTranscriptLines, KeepsTimedLinesWholeInOrder)
{
    const std::string text = "# Titre\n"
                             "[00:00:01] Moi : Bonjour  \r\n"
                             "\n"
                             " [00:00:02] indenté\n"
                             "[Musique] pas une heure\n"
                             "[00:00:03 sans fin\n"
                             "[00:00:04] --- Moment important ---\n"
                             "- [00:00:05] À faire : x\n"
                             "[1:05]Participants : collé";
    std::vector<TimedLine> expected {
        {"[00:00:01] Moi : Bonjour", 1'000},
        {"[00:00:04] --- Moment important ---", 4'000},
        {"[1:05]Participants : collé", 65'000},
    };
    EXPECT_EQ(parse_transcript_lines(text), expected);

    size_t offset = 0;
    EXPECT_EQ(next_timed_line(text, offset), expected[0]);
    EXPECT_EQ(text.substr(offset, 1), "\n");
    EXPECT_EQ(next_timed_line(text, offset), expected[1]);
    EXPECT_EQ(next_timed_line(text, offset), expected[2]);
    EXPECT_EQ(next_timed_line(text, offset), std::nullopt);
    EXPECT_EQ(offset, text.size());
}

// A formatted file carries the model's summary above the transcript; a summary
// that starts with a time must not join the transcript on the next run.
TEST(TranscriptLinesOfFile, ReadsAFormattedFileBelowItsTranscriptHeading)
{
    const std::string formatted = "# [00:00:09] Titre\n\n"
                                  "Transcription automatique de « cours », durée environ 00:00:02.\n\n"
                                  "## Résumé\n\n"
                                  "[00:00:01] Moi : le résumé commence par une heure.\n\n"
                                  "## Actions et décisions\n\n"
                                  "- [00:00:02] À faire : x\n\n"
                                  "## Transcription\n\n"
                                  "### [00:00:01] Chapitre\n\n"
                                  "[00:00:01] Moi : un\n"
                                  "[00:00:02] Participants : deux\n\n";
    std::vector<TimedLine> expected {{"[00:00:01] Moi : un", 1'000}, {"[00:00:02] Participants : deux", 2'000}};
    EXPECT_EQ(transcript_lines_of_file(formatted), expected);
    EXPECT_EQ(transcript_lines_of_file("\xEF\xBB\xBF" + formatted), expected);

    // The summary may even read like the heading: the last heading counts.
    std::string tricky = formatted;
    tricky.replace(tricky.find("[00:00:01] Moi : le résumé"), 0, "## Transcription\n\n");
    EXPECT_EQ(transcript_lines_of_file(tricky), expected);

    // Plain transcripts, and formatted files without the heading, are read whole.
    EXPECT_EQ(transcript_lines_of_file("\xEF\xBB\xBF[00:00:01] Moi : un\n[00:00:02] Participants : deux\n"), expected);
    EXPECT_EQ(transcript_lines_of_file("# Notes\n[00:00:01] Moi : un\n[00:00:02] Participants : deux"), expected);
}

TEST(CountWords, CountsRunsOfNonWhiteSpace)
{
    struct Case {
        std::string text;
        size_t words;
    };
    const Case cases[] = {
        {"", 0},
        {" \t\n ", 0},
        {"[00:01:05] Moi : Bonjour", 4},
        {"  un  deux\ttrois\r\nquatre ", 4},
        {"l'équipe a-t-elle 10 %", 4},
        {"a\u00A0b\u202Fc\u2003d\u3000e", 5}, // no-break and wide spaces are white space
        {"a\u200Bb", 1},                      // a zero-width space is not
        {"\xFF\xFE x", 2},                    // stray bytes are not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_words(c.text), c.words) << c.text;
}

TEST(SplitTranscriptParts, CutsBetweenWholeLinesWithinTheBudget)
{
    // Lines of 3 words, budget 7: two lines per part.
    const std::string text = "a b c\r\n\n   \nd e f\ng h i\nj k l\nm n o\n";
    std::vector<std::string> expected {"a b c\nd e f\n", "g h i\nj k l\n", "m n o\n"};
    EXPECT_EQ(split_transcript_parts(text, 7), expected);
    EXPECT_EQ(split_transcript_parts(text, 6), expected); // c + w equal to the budget still fits

    // A line longer than the budget stands alone and is never cut.
    std::vector<std::string> long_line {"a\n", "b c d e\n", "f\n"};
    EXPECT_EQ(split_transcript_parts("a\nb c d e\nf", 2), long_line);

    EXPECT_TRUE(split_transcript_parts(" \n\n\t", 1800).empty());
    EXPECT_EQ(split_transcript_parts("seul", 1800), std::vector<std::string> {"seul\n"});
}
