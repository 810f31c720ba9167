/*
 * Tests the merge of the two speakers' phrases. word_list and normalized_words turn text into
 * lower-cased runs of letters and digits. is_noise_segment flags sound descriptions, subtitle
 * credits and symbol-only text. merge_speakers drops noise from both sides and each Moi phrase
 * that echoes a kept Participants phrase, then sorts the rest by start. A seeded random test
 * checks merge_speakers against merge_pairwise, a direct all-pairs statement of the same rule.
 */
#include "analysis/transcript/merge.h"

#include "text/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TranscriptSegment moi(uint64_t start, uint64_t end, std::string text)
{
    return {start, end, Source::Moi, std::move(text)};
}

TranscriptSegment part(uint64_t start, uint64_t end, std::string text)
{
    return {start, end, Source::Participants, std::move(text)};
}

TEST(WordList, LowerCasedAlphanumericRuns)
{
    // Apostrophes, hyphens and the typographic apostrophe split words. Greek is lower-cased with a
    // word-final ς, and ² and the Roman numeral Ⅻ count as word characters.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Aujourd'hui, c'est l'été 2024 !", {"aujourd", "hui", "c", "est", "l", "été", "2024"}},
        {"Sous-Titres ÉTÉ’s", {"sous", "titres", "été", "s"}},
        {"ΟΔΟΣ x²  Ⅻ", {"\u03BF\u03B4\u03BF\u03C2", "x²", "ⅻ"}},
        // Lower-cased, İ becomes i and a combining dot, which is not a letter.
        {"İstanbul", {"i", "stanbul"}},
        {"oui oui", {"oui", "oui"}},
        {"... ♪ —", {}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(word_list(text), words) << text;
        // normalized_words hands out string_view words through a callback, so they are copied
        // before comparing with word_list.
        std::vector<std::string> visited;
        normalized_words(text, [&](std::string_view word) { visited.emplace_back(word); });
        EXPECT_EQ(visited, words) << text;
    }
}

TEST(IsNoiseSegment, SoundDescriptionsCreditsAndSymbols)
{
    // Text is noise only when nothing remains but bracketed or parenthesised groups, a subtitle
    // credit at the start, a credit line, symbols or white space. A plain word outside brackets,
    // or digits, keeps it.
    const std::pair<std::string, bool> cases[] = {
        {"  [Musique]  ", true},
        {"(rires)", true},
        {"(rires) bonjour (oui)", true},
        {"Sous-titrage réalisé par un bénévole", true},
        {"Sous-titres réalisés par la communauté", true},
        {"SOUS-TITRES: x", true},
        {"Merci à la communauté d'Amara.org", true},
        {"...", true},
        {"♪", true},
        {"\u00A0\t", true},
        {"", true},
        {"Bonjour (rires)", false},
        {"[Musique] et puis", false},
        {"Les sous-titres sont prêts", false},
        {"2024", false},
    };
    for (const auto& [text, noise] : cases)
        EXPECT_EQ(is_noise_segment(text), noise) << text;
}

TEST(MergeSpeakers, DropsNoiseAndEchoes)
{
    // This Moi phrase spans 2,000 ms, and each case below moves or rewords the Participants phrase
    // against it.
    const auto moi_phrase = moi(1000, 3000, "bonjour à tous");
    // Overlap 1500 of 2000 ms and every word found: an echo.
    EXPECT_TRUE(merge_speakers({moi_phrase}, {part(1500, 4000, "Bonjour à tous, on commence")})
                    == std::vector<TranscriptSegment>{part(1500, 4000, "Bonjour à tous, on commence")});
    // Overlap 900 of 2000 ms: kept.
    EXPECT_EQ(merge_speakers({moi_phrase}, {part(2100, 6000, "Bonjour à tous, on commence")}).size(), 2u);
    // Overlap enough, words not: 1 of 3 words shared.
    EXPECT_EQ(merge_speakers({moi_phrase}, {part(1000, 3000, "bonjour les amis")}).size(), 2u);
    // A single word is an echo of a phrase holding it.
    EXPECT_EQ(merge_speakers({moi(1000, 1400, "Oui.")}, {part(900, 5000, "oui je pense que oui")}).size(), 1u);
    // Exactly half of the duration and 60 % of the words still make an echo.
    EXPECT_EQ(merge_speakers({moi(0, 1000, "un deux trois quatre cinq")}, {part(500, 2000, "un deux trois six sept")})
                  .size(),
              1u);
    // A phrase without duration overlaps nothing; a Participants phrase is never an echo.
    EXPECT_EQ(merge_speakers({moi(2000, 2000, "oui")}, {part(1000, 3000, "oui")}).size(), 2u);
    // The Moi "oui" is dropped as an echo, but nothing removes duplicates among Participants, so
    // both copies stay and the size is 2.
    EXPECT_EQ(merge_speakers({moi(1000, 3000, "oui")}, {part(1000, 3000, "oui"), part(1000, 3000, "oui")}).size(), 2u);
    // Noise goes from both sides, and noise never hides an echo.
    EXPECT_EQ(merge_speakers({moi(0, 1000, "[Musique]"), moi(5000, 6000, "bonjour")},
                             {part(0, 1000, "Sous-titres réalisés par la communauté"), part(5000, 6000, "(bonjour)")}),
              (std::vector<TranscriptSegment>{moi(5000, 6000, "bonjour")}));
}

TEST(MergeSpeakers, OrdersByStartWithMoiFirst)
{
    // At equal starts Moi comes first, and each side keeps its input order even when a later
    // phrase ends sooner: "un bis" before "un ter", "un" before "un quater".
    const std::vector<TranscriptSegment> merged = merge_speakers(
        {moi(5000, 6000, "cinq"), moi(1000, 2000, "un bis"), moi(1000, 1500, "un ter")},
        {part(1000, 1200, "un"), part(0, 500, "zéro"), part(1000, 1100, "un quater")});
    EXPECT_EQ(merged, (std::vector<TranscriptSegment>{part(0, 500, "zéro"), moi(1000, 2000, "un bis"),
                                                      moi(1000, 1500, "un ter"), part(1000, 1200, "un"),
                                                      part(1000, 1100, "un quater"), moi(5000, 6000, "cinq")}));
}

// The literal form of the merge: every Moi phrase against every kept
// Participants phrase.
std::vector<TranscriptSegment> merge_pairwise(const std::vector<TranscriptSegment>& moi_phrases,
                                              const std::vector<TranscriptSegment>& participants)
{
    // Noise Participants phrases are removed before any comparison, so they can never make a Moi
    // phrase an echo.
    std::vector<TranscriptSegment> kept_p;
    for (const auto& p : participants)
        if (!is_noise_segment(p.text))
            kept_p.push_back(p);
    std::vector<TranscriptSegment> merged;
    for (const auto& m : moi_phrases) {
        if (is_noise_segment(m.text))
            continue;
        bool echo = false;
        for (const auto& p : kept_p) {
            // Computed in double, so a gap between the phrases goes negative and is clamped to 0.
            // In uint64_t the subtraction would wrap to a huge overlap.
            const double overlap = std::max<double>(0, static_cast<double>(std::min(p.end_ms, m.end_ms))
                                                           - static_cast<double>(std::max(p.start_ms, m.start_ms)));
            // A Moi phrase whose end is not after its start gets a 1 ms duration. Its overlap is
            // then clamped to 0, so it is never an echo, as with moi(2000, 2000).
            const double duration = m.end_ms > m.start_ms ? static_cast<double>(m.end_ms - m.start_ms) : 1.0;
            if (overlap / duration < 0.5)
                continue;
            std::vector<std::string> wm = word_list(m.text), wp = word_list(p.text);
            // On equal sizes the Moi list counts as the shorter one. Each of its words counts if
            // found anywhere in the other list, so "Oui." against "oui je pense que oui" scores 1
            // of 1.
            const auto& shorter = wm.size() <= wp.size() ? wm : wp;
            const auto& other = wm.size() <= wp.size() ? wp : wm;
            size_t found = 0;
            for (const auto& w : shorter)
                found += std::find(other.begin(), other.end(), w) != other.end();
            // An empty shorter list never makes an echo.
            if (!shorter.empty() && static_cast<double>(found) / static_cast<double>(shorter.size()) >= 0.6)
                echo = true;
        }
        if (!echo)
            merged.push_back(m);
    }
    merged.insert(merged.end(), kept_p.begin(), kept_p.end());
    // Moi phrases are appended before Participants ones, so the stable sort keeps Moi first and
    // each side's input order for equal keys.
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.source < b.source;
    });
    return merged;
}

TEST(MergeSpeakers, SameResultAsThePairwiseComparison)
{
    const std::vector<std::string> words = {"oui", "non", "été", "Bonjour", "budget", "l'équipe", "2024", "à", "ÉTÉ",
                                            "(rires)", "[Musique]", "…", "on", "commence"};
    // The fixed seed makes a failing round reproducible from its number.
    std::mt19937 random(1234);
    auto phrase_text = [&] {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 5)(random);
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + words[random() % words.size()];
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<TranscriptSegment> m, p;
        const int moi_count = std::uniform_int_distribution<int>(0, 30)(random);
        const int part_count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < moi_count + part_count; ++i) {
            const uint64_t start = random() % 20'000;
            // One phrase in four lasts 0 to 2 ms, to exercise zero and near-zero durations.
            const uint64_t length = random() % 4 == 0 ? random() % 3 : random() % 6'000;
            // Now and then an end before the start.
            const uint64_t end = random() % 20 == 0 && start > 10 ? start - 10 : start + length;
            TranscriptSegment s{start, end, i < moi_count ? Source::Moi : Source::Participants, phrase_text()};
            (i < moi_count ? m : p).push_back(std::move(s));
        }
        ASSERT_EQ(merge_speakers(m, p), merge_pairwise(m, p)) << "round " << round;
    }
}

} // namespace
