/*
 * Cleans a language model's terminal output and reads it as a title, a summary, chapters and
 * actions. clean_ai_output removes escape sequences and the end marker, and drops a last list item
 * that may be cut off. parse_ai_answer then walks the lines, switching section on a known header
 * and reading each bulleted line by the current section. clean_ai_item gives an action's bare
 * text, which collect_actions uses to drop duplicates before ordering the actions by their leading
 * time.
 */
#include "analysis/summary/answer.h"

#include "analysis/summary/list_items.h"
#include "analysis/summary/transcript_lines.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

namespace {

constexpr std::string_view end_marker = "[end of text]";

struct HeaderKey {
    std::string_view key;
    AnswerSection section;
};

// Matched against the lower-cased text before the colon, with leading spaces, '#' and '*' and
// trailing '*' removed, so "## **Points clés**: x" gives "points clés". Accented and plain
// spellings are both listed.
constexpr std::array<HeaderKey, 11> header_keys {{
    {"titre", AnswerSection::Title},
    {"resume", AnswerSection::Summary},
    {"résumé", AnswerSection::Summary},
    {"chapitre", AnswerSection::Chapters},
    {"chapitres", AnswerSection::Chapters},
    {"actions", AnswerSection::Actions},
    {"actions et decisions", AnswerSection::Actions},
    {"actions et décisions", AnswerSection::Actions},
    {"points", AnswerSection::Points},
    {"points cles", AnswerSection::Points},
    {"points clés", AnswerSection::Points},
}};

std::optional<AnswerSection> section_of_key(const std::string& key)
{
    for (const auto& entry : header_keys)
        if (entry.key == key)
            return entry.section;
    return std::nullopt;
}

std::string_view without_leading(std::string_view text, std::string_view characters)
{
    size_t start = text.find_first_not_of(characters);
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view without_trailing(std::string_view text, char character)
{
    while (!text.empty() && text.back() == character)
        text.remove_suffix(1);
    return text;
}

// Every occurrence of `from` replaced by `to`, left to right, without overlaps.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    size_t start = 0;
    while (true) {
        size_t found = text.find(from, start);
        if (found == std::string_view::npos)
            break;
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
    out.append(text, start);
    return out;
}

std::string without_escapes(std::string_view output)
{
    std::string out;
    out.reserve(output.size());
    for (size_t i = 0; i < output.size(); ++i) {
        if (output[i] != '\x1b') {
            out += output[i];
            continue;
        }
        // ESC '[' is dropped up to and including the first ASCII letter, so "\x1b[1;32m" vanishes.
        // A sequence with no letter swallows the rest of the output.
        if (i + 1 < output.size() && output[i + 1] == '[') {
            // A control sequence ends at its first letter.
            size_t end = i + 2;
            while (end < output.size()
                   && !((output[end] >= 'A' && output[end] <= 'Z') || (output[end] >= 'a' && output[end] <= 'z')))
                ++end;
            // i lands on the letter, and the loop's ++i steps past it.
            i = end;
        }
        // Otherwise the ESC goes alone and the next character stays.
    }
    return out;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::optional<AiChapter> chapter_of_item(std::string_view item)
{
    // Reads "time | title | phrase". The item is dropped when parse_hms rejects the first field,
    // the phrase stays empty without a second bar, and anything after a third bar is ignored.
    size_t first_bar = item.find('|');
    if (first_bar == std::string_view::npos)
        return std::nullopt;
    auto time_ms = parse_hms(item.substr(0, first_bar));
    if (!time_ms)
        return std::nullopt;
    std::string_view rest = item.substr(first_bar + 1);
    size_t second_bar = rest.find('|');
    AiChapter chapter;
    chapter.time_ms = *time_ms;
    chapter.title = trim_white_space(rest.substr(0, second_bar));
    if (second_bar != std::string_view::npos) {
        std::string_view after = rest.substr(second_bar + 1);
        chapter.phrase = trim_white_space(after.substr(0, after.find('|')));
    }
    return chapter;
}

std::optional<std::string> action_of_item(std::string_view item)
{
    std::string action;
    size_t first_bar = item.find('|');
    // Three forms. Text with no bar is kept as it is. A time before the first bar becomes "[hms]
    // rest", with the other bars turned into colons. In any other item, bars become em dashes.
    if (first_bar == std::string_view::npos) {
        action = item;
    } else if (auto time_ms = parse_hms(item.substr(0, first_bar))) {
        // A bar after a written colon, as in " À faire : | Envoyer", gives " À faire : : Envoyer",
        // which is folded into " À faire : Envoyer".
        std::string rest = replace_all(replace_all(item.substr(first_bar + 1), "|", ":"), " : :", " :");
        action = "[" + hms_text(*time_ms) + "] " + std::string(trim_white_space(rest));
    } else {
        action = replace_all(item, "|", "\u2014");
    }
    // The check looks past the time stamp and the "À faire :" or "Décision :" prefix, so an item
    // saying only "Aucune.", or nothing, is dropped.
    std::string bare = clean_ai_item(action);
    std::string_view check = trim_white_space(without_trailing(bare, '.'));
    if (check.empty() || equals_ascii_case_insensitive(check, "aucun")
        || equals_ascii_case_insensitive(check, "aucune"))
        return std::nullopt;
    return action;
}

} // namespace

std::string clean_ai_output(std::string_view output)
{
    std::string text = without_escapes(output);
    // The marker counts as an end only when it closes the text, trailing white space aside. Every
    // occurrence of it is removed either way.
    bool ended = trim_white_space_end(text).ends_with(end_marker);
    text = replace_all(text, end_marker, "");
    // Without the marker the output may have been cut off, so a last line that is a list item is
    // dropped as possibly incomplete.
    if (!ended) {
        size_t last_feed = text.rfind('\n');
        size_t last_start = last_feed == std::string::npos ? 0 : last_feed + 1;
        if (strip_bullet(std::string_view(text).substr(last_start)))
            text.resize(last_start);
    }
    return std::string(trim_white_space(text));
}

std::optional<AiAnswer> parse_ai_answer(std::string_view answer)
{
    AiAnswer parsed;
    AnswerSection section = AnswerSection::None;
    size_t offset = 0;
    while (offset < answer.size()) {
        size_t feed = answer.find('\n', offset);
        std::string_view line = answer.substr(offset, feed == std::string_view::npos ? feed : feed - offset);
        offset = feed == std::string_view::npos ? answer.size() : feed + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        std::string_view t = trim_white_space(line);
        std::string_view head = without_leading(t, " #*");
        // A "key: value" line with a known key switches the section even when its value is empty.
        // A title or summary value is stored directly, replacing anything read before.
        if (size_t colon = head.find(':'); colon != std::string_view::npos) {
            std::string key = lower_case(without_trailing(trim_white_space(head.substr(0, colon)), '*'));
            if (auto header = section_of_key(key)) {
                section = *header;
                std::string_view value =
                    trim_white_space(without_leading(trim_white_space(head.substr(colon + 1)), "*"));
                if (section == AnswerSection::Title)
                    parsed.title = value;
                else if (section == AnswerSection::Summary)
                    parsed.summary = value;
                continue;
            }
        }
        // Blank lines are skipped but do not close the current section.
        if (t.empty())
            continue;
        switch (section) {
        // Text before any header, and the key points, are not collected.
        case AnswerSection::None:
        case AnswerSection::Points:
            break;
        case AnswerSection::Title:
            // A title line is used only when the header gave no title. Summary lines are joined
            // with single spaces.
            if (parsed.title.empty())
                parsed.title = t;
            break;
        case AnswerSection::Summary:
            if (!parsed.summary.empty())
                parsed.summary += ' ';
            parsed.summary += t;
            break;
        case AnswerSection::Chapters:
            // strip_bullet gets the untrimmed line, and only lines it reads as list items are
            // parsed.
            if (auto item = strip_bullet(line))
                if (auto chapter = chapter_of_item(*item))
                    parsed.chapters.push_back(std::move(*chapter));
            break;
        case AnswerSection::Actions:
            if (auto item = strip_bullet(line))
                if (auto action = action_of_item(*item))
                    parsed.actions.push_back(std::move(*action));
            break;
        }
    }
    // An answer with none of the four parts is treated as unreadable.
    if (parsed.title.empty() && parsed.summary.empty() && parsed.chapters.empty() && parsed.actions.empty())
        return std::nullopt;
    return parsed;
}

std::string clean_ai_item(std::string_view action)
{
    // Removes a leading "[...] " time stamp, then one "À faire :" or "Décision :" prefix, leaving
    // the text that actions are compared on.
    if (action.starts_with('[')) {
        size_t close = action.find("] ");
        if (close != std::string_view::npos)
            action.remove_prefix(close + 2);
    }
    action = trim_white_space(action);
    constexpr std::string_view to_do = "À faire :";
    constexpr std::string_view decision = "Décision :";
    if (action.starts_with(to_do))
        action = trim_white_space(action.substr(to_do.size()));
    else if (action.starts_with(decision))
        action = trim_white_space(action.substr(decision.size()));
    return std::string(action);
}

std::vector<std::string> collect_actions(const std::vector<std::string>& actions)
{
    struct Timed {
        uint64_t time_ms;
        const std::string* text;
    };
    std::vector<Timed> kept;
    std::unordered_set<std::string> seen;
    for (const auto& action : actions) {
        // Duplicates are found by bare, lower-cased text, so "[00:01:00] À faire : Envoyer" and
        // "envoyer" count once; the first one seen is kept.
        if (!seen.insert(lower_case(clean_ai_item(action))).second)
            continue;
        // An action without a readable leading time gets the largest time. The stable sort then
        // puts it after the timed ones, in its original order.
        uint64_t time_ms = std::numeric_limits<uint64_t>::max();
        if (action.starts_with('[')) {
            size_t close = action.find(']');
            if (close != std::string::npos)
                time_ms = parse_hms(std::string_view(action).substr(1, close - 1)).value_or(time_ms);
        }
        // Pointers into `actions`, which outlives this function's use, save copying each string
        // before the sort.
        kept.push_back({time_ms, &action});
    }
    std::ranges::stable_sort(kept, {}, &Timed::time_ms);
    std::vector<std::string> list;
    list.reserve(kept.size());
    for (const auto& entry : kept)
        list.push_back(*entry.text);
    return list;
}
