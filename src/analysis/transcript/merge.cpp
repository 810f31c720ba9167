#include "analysis/transcript/merge.h"

#include "text/unicode_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// The subtitling community whose credits the model copies onto silence.
constexpr std::string_view subtitle_credit_domain = "amara.org";

// Calls visit(word) for each word of an already lower-cased text.
template <typename Visit>
void for_each_word(std::string_view lower, Visit&& visit)
{
    const char* data = lower.data();
    const auto size = static_cast<int32_t>(lower.size());
    int32_t word_start = -1;
    int32_t i = 0;
    while (i < size) {
        const int32_t at = i;
        bool alphanumeric;
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80) {
            ++i;
            alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z');
        } else {
            UChar32 c;
            U8_NEXT(data, i, size, c);
            alphanumeric = c >= 0 && is_alphanumeric(static_cast<char32_t>(c));
        }
        if (alphanumeric) {
            if (word_start < 0)
                word_start = at;
        } else if (word_start >= 0) {
            visit(lower.substr(static_cast<size_t>(word_start), static_cast<size_t>(at - word_start)));
            word_start = -1;
        }
    }
    if (word_start >= 0)
        visit(lower.substr(static_cast<size_t>(word_start)));
}

std::vector<std::string> words_of_lower(std::string_view lower)
{
    std::vector<std::string> words;
    for_each_word(lower, [&](std::string_view word) { words.emplace_back(word); });
    return words;
}

// The noise tests that need no word list, on the trimmed, lower-cased text:
// nothing left, a bracketed sound description, subtitle credits.
bool is_noise_text(std::string_view lower)
{
    if (lower.empty())
        return true;
    if ((lower.starts_with('(') && lower.ends_with(')')) || (lower.starts_with('[') && lower.ends_with(']')))
        return true;
    if (lower.starts_with("sous-titrage") || lower.starts_with("sous-titres"))
        return true;
    return lower.find(subtitle_credit_domain) != std::string_view::npos;
}

// A phrase with its words, built once. The words point into `lower`, so a
// Phrase is filled where it stays and never moved.
struct Phrase {
    const TranscriptSegment* segment = nullptr;
    std::string lower;
    std::vector<std::string_view> words;
};

// Fills the phrase from a segment; false when the segment is noise.
bool fill_phrase(Phrase& phrase, const TranscriptSegment& segment)
{
    phrase.segment = &segment;
    phrase.lower = lower_case(trim_white_space(segment.text));
    if (is_noise_text(phrase.lower))
        return false;
    phrase.words.clear();
    for_each_word(phrase.lower, [&](std::string_view word) { phrase.words.push_back(word); });
    return !phrase.words.empty();
}

// Whether p overlaps m for at least half of m's duration (1 ms when m has
// none).
bool overlaps_enough(const TranscriptSegment& m, const TranscriptSegment& p)
{
    const uint64_t end = std::min(p.end_ms, m.end_ms);
    const uint64_t start = std::max(p.start_ms, m.start_ms);
    const uint64_t overlap = end > start ? end - start : 0;
    const uint64_t duration = m.end_ms > m.start_ms ? m.end_ms - m.start_ms : 1;
    return static_cast<double>(overlap) / static_cast<double>(duration) >= 0.5;
}

// Whether at least 60 % of the shorter word list (m's at equal lengths),
// repeats counted, occurs in the other.
bool shares_enough_words(const Phrase& m, const Phrase& p)
{
    const bool m_shorter = m.words.size() <= p.words.size();
    const std::vector<std::string_view>& shorter = m_shorter ? m.words : p.words;
    const std::vector<std::string_view>& other = m_shorter ? p.words : m.words;
    if (shorter.empty())
        return false;
    // Phrases hold a few words each: a plain scan beats any index.
    size_t found = 0;
    for (std::string_view word : shorter)
        found += std::find(other.begin(), other.end(), word) != other.end();
    return static_cast<double>(found) / static_cast<double>(shorter.size()) >= 0.6;
}

} // namespace

void normalized_words(std::string_view text, const std::function<void(std::string_view word)>& visit)
{
    for_each_word(lower_case(text), visit);
}

std::vector<std::string> word_list(std::string_view text)
{
    return words_of_lower(lower_case(text));
}

bool is_noise_segment(std::string_view text)
{
    const std::string lower = lower_case(trim_white_space(text));
    if (is_noise_text(lower))
        return true;
    bool any_word = false;
    for_each_word(lower, [&](std::string_view) { any_word = true; });
    return !any_word;
}

std::vector<TranscriptSegment> merge_speakers(const std::vector<TranscriptSegment>& moi,
                                              const std::vector<TranscriptSegment>& participants)
{
    // Reserved once, so that no phrase moves after its words point into it.
    std::vector<Phrase> kept_participants(participants.size());
    size_t kept_count = 0;
    for (const TranscriptSegment& segment : participants) {
        if (fill_phrase(kept_participants[kept_count], segment))
            ++kept_count;
    }
    kept_participants.resize(kept_count);

    // Participants phrases by start, with the latest end seen so far: the
    // search for the phrases that can overlap a Moi phrase walks back from
    // the last one starting before its end and stops once no earlier phrase
    // reaches its start.
    std::vector<size_t> by_start(kept_participants.size());
    std::iota(by_start.begin(), by_start.end(), size_t{0});
    std::stable_sort(by_start.begin(), by_start.end(), [&](size_t a, size_t b) {
        return kept_participants[a].segment->start_ms < kept_participants[b].segment->start_ms;
    });
    std::vector<uint64_t> starts(by_start.size());
    std::vector<uint64_t> latest_end(by_start.size());
    for (size_t i = 0; i < by_start.size(); ++i) {
        const TranscriptSegment& p = *kept_participants[by_start[i]].segment;
        starts[i] = p.start_ms;
        latest_end[i] = i == 0 ? p.end_ms : std::max(latest_end[i - 1], p.end_ms);
    }

    std::vector<TranscriptSegment> merged;
    merged.reserve(moi.size() + kept_participants.size());
    Phrase m;
    for (const TranscriptSegment& segment : moi) {
        if (!fill_phrase(m, segment))
            continue;
        bool echo = false;
        // A phrase without duration overlaps nothing.
        if (segment.end_ms > segment.start_ms) {
            auto first_after = std::lower_bound(starts.begin(), starts.end(), segment.end_ms);
            size_t i = static_cast<size_t>(first_after - starts.begin());
            while (i > 0 && !echo) {
                --i;
                if (latest_end[i] <= segment.start_ms)
                    break;
                const Phrase& p = kept_participants[by_start[i]];
                echo = overlaps_enough(segment, *p.segment) && shares_enough_words(m, p);
            }
        }
        if (!echo)
            merged.push_back(segment);
    }
    for (const Phrase& p : kept_participants)
        merged.push_back(*p.segment);

    std::stable_sort(merged.begin(), merged.end(), [](const TranscriptSegment& a, const TranscriptSegment& b) {
        if (a.start_ms != b.start_ms)
            return a.start_ms < b.start_ms;
        return a.source < b.source;
    });
    return merged;
}
