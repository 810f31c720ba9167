/*
 * Tests the whisper.cpp command line, the worker thread count, and the reading of progress lines
 * from its output.
 */
#include "analysis/whisper/whisper_args.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildWhisperArgs, PromptOnlyForAVocabularyWithText)
{
    const std::vector<std::string> head = {"-m", "/d/modeles/ggml-small-q5_1.bin", "-l", "fr", "-t", "3", "--vad",
                                           "--vad-model", "/d/modeles/ggml-silero-v5.1.2.bin", "--max-context", "0",
                                           "-pp", "-oj", "-of", "/v/cours.analyse/moi.part0003"};
    // Every call shares the paths and 3 threads, and only the vocabulary varies.
    auto args = [](std::optional<std::string> vocabulary) {
        return build_whisper_args("/d/modeles/ggml-small-q5_1.bin", "/d/modeles/ggml-silero-v5.1.2.bin",
                                  "/v/cours.analyse/moi.part.wav", "/v/cours.analyse/moi.part0003", 3, vocabulary);
    };
    std::vector<std::string> without = head;
    without.insert(without.end(), {"-f", "/v/cours.analyse/moi.part.wav"});
    EXPECT_EQ(args(std::nullopt), without);
    // A vocabulary of white space only, no-break space included, adds no --prompt.
    EXPECT_EQ(args(std::string("   \t\u00A0")), without);
    std::vector<std::string> with = head;
    // The vocabulary is passed as one argument exactly as given, with the leading space and shell
    // characters kept, and -f with the audio path stays last.
    with.insert(with.end(), {"--prompt", " Jeanne, Marc; $(rm -rf ~) -f", "-f", "/v/cours.analyse/moi.part.wav"});
    EXPECT_EQ(args(std::string(" Jeanne, Marc; $(rm -rf ~) -f")), with);
}

TEST(WhisperThreadCount, HalfTheProcessorsFromOneToThree)
{
    // The count is half the processors, rounded down and kept between 1 and 3, so 6 gives 3 and 2
    // gives 1.
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 1}, {4, 2}, {6, 3}, {8, 3}, {64, 3}};
    for (auto [processors, threads] : cases)
        EXPECT_EQ(whisper_thread_count(processors), threads) << processors;
}

TEST(ParseWhisperProgress, ReadsThePercentAfterTheKey)
{
    // The first number after "progress =" is taken, and a leading + is allowed. 255 is returned,
    // while 300 gives nothing.
    const std::pair<std::string, std::optional<uint8_t>> cases[] = {
        {"whisper_print_progress_callback: progress =  42%", 42},
        {"whisper_print_progress_callback: progress =   5%", 5},
        {"progress = 100%", 100},
        {"progress = 255%", 255},
        {"progress = +7 %%", 7},
        {"progress =  12%progress = 13%", 12},
        {"progress = 300%", std::nullopt},
        {"progress = abc", std::nullopt},
        {"progress = -1%", std::nullopt},
        {"progress = %", std::nullopt},
        {"progress = 4 2%", std::nullopt},
        {"whisper_full_with_state: auto-detected language: fr", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(parse_whisper_progress(line), expected) << line;
}

} // namespace
