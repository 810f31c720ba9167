/*
 * Parses a transcript text into timed lines and cuts text into parts for the model. next_line is
 * the shared reader: each call returns one line without its "\n" or trailing "\r" and advances an
 * offset. next_timed_line, transcript_lines_of_file and split_transcript_parts each loop on it
 * until the end. Times are read by parse_hms, which rejects any overflow through parse_digits and
 * multiply_add rather than wrapping.
 */
#include "analysis/summary/transcript_lines.h"

#include "text/unicode_text.h"

#include <limits>

namespace {

// The line that starts at `offset`, without its "\n" nor a "\r" before it;
// `offset` moves past the line feed (or to the end).
std::string_view next_line(std::string_view text, size_t& offset)
{
    size_t end = text.find('\n', offset);
    // A last line without a feed runs to the end, and the offset then becomes text.size(), which
    // ends the callers' loops. For "a\r\nb" the calls give "a" with offset 3, then "b" with offset
    // 4.
    std::string_view line = text.substr(offset, end == std::string_view::npos ? std::string_view::npos : end - offset);
    offset = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::optional<uint64_t> parse_digits(std::string_view field)
{
    if (field.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<uint64_t>(c - '0');
        // value * 10 + digit stays within 64 bits exactly when value <= (max - digit) / 10 in
        // integer division, so the test runs before the multiply.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// a * b + c, or nothing past 64 bits.
std::optional<uint64_t> multiply_add(uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t product;
    uint64_t sum;
    // Both builtins return true when the result does not fit.
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return std::nullopt;
    return sum;
}

std::string two_digits(uint64_t value)
{
    std::string text = std::to_string(value);
    // 5 becomes "05", while 123 stays "123", so long hours are not cut.
    return text.size() < 2 ? "0" + text : text;
}

constexpr std::string_view transcript_heading = "## Transcription";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

} // namespace

std::optional<uint64_t> parse_hms(std::string_view text)
{
    text = trim_white_space(text);
    uint64_t seconds = 0;
    size_t field_count = 0;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        // With no colon left, the field runs to the end; an empty field, as in "1::2", fails in
        // parse_digits.
        auto field = parse_digits(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (!field || ++field_count > 3)
            return std::nullopt;
        // Fields accumulate in base 60: "1:02:03" gives ((0*60+1)*60+2)*60+3 = 3723 s, then
        // 3723000 ms.
        auto next = multiply_add(seconds, 60, *field);
        if (!next)
            return std::nullopt;
        seconds = *next;
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    // A lone number such as "[42]" is not a time.
    if (field_count < 2)
        return std::nullopt;
    return multiply_add(seconds, 1000, 0);
}

std::string hms_text(uint64_t time_ms)
{
    uint64_t seconds = time_ms / 1000;
    // 3723000 ms gives "01:02:03"; hours come straight from milliseconds with no modulo, so they
    // never wrap.
    return two_digits(time_ms / 3'600'000) + ":" + two_digits(seconds % 3600 / 60) + ":" + two_digits(seconds % 60);
}

std::optional<TimedLine> timed_line(std::string_view line)
{
    if (!line.starts_with('['))
        return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // For "[00:01:05] Moi" the close bracket is at 9 and the time read is "00:01:05"; parse_hms
    // trims it, so "[ 1:05 ]" also passes.
    auto time_ms = parse_hms(line.substr(1, close - 1));
    if (!time_ms)
        return std::nullopt;
    return TimedLine {std::string(trim_white_space_end(line)), *time_ms};
}

std::optional<TimedLine> next_timed_line(std::string_view text, size_t& offset)
{
    while (offset < text.size()) {
        // next_line advances the offset on every call, so the loop ends even when no line is
        // timed.
        if (auto line = timed_line(next_line(text, offset)))
            return line;
    }
    return std::nullopt;
}

std::vector<TimedLine> parse_transcript_lines(std::string_view text)
{
    std::vector<TimedLine> lines;
    size_t offset = 0;
    while (auto line = next_timed_line(text, offset))
        lines.push_back(std::move(*line));
    return lines;
}

std::vector<TimedLine> transcript_lines_of_file(std::string_view text)
{
    // The mark is removed before the "# " test; otherwise a formatted file with a mark would be
    // read whole.
    if (text.starts_with(byte_order_mark))
        text.remove_prefix(byte_order_mark.size());
    if (!text.starts_with("# "))
        return parse_transcript_lines(text);
    // The last heading counts: the transcript's own lines all start with "[",
    // so none of them can be taken for it, whatever the summary above says.
    std::optional<size_t> below_heading;
    size_t offset = 0;
    while (offset < text.size()) {
        std::string_view line = next_line(text, offset);
        // The offset just past the heading line is kept, so parsing starts below it; a later
        // heading overwrites an earlier one.
        if (line == transcript_heading)
            below_heading = offset;
    }
    // A formatted file without the heading was not written by us: it is read
    // whole, as any other transcript.
    return parse_transcript_lines(below_heading ? text.substr(*below_heading) : text);
}

size_t count_words(std::string_view text)
{
    return count_non_white_runs(text);
}

std::vector<std::string> split_transcript_parts(std::string_view text, size_t word_budget)
{
    std::vector<std::string> parts;
    std::string current;
    size_t current_words = 0;
    size_t offset = 0;
    while (offset < text.size()) {
        std::string_view line = next_line(text, offset);
        if (trim_white_space(line).empty())
            continue;
        size_t words = count_words(line);
        // The current_words > 0 test keeps an oversized line from closing an empty part. With a
        // budget of 1800, a part at 1790 words and a 20-word line, the 1790-word part closes and
        // the line starts the next one.
        if (current_words > 0 && current_words + words > word_budget) {
            parts.push_back(std::move(current));
            current.clear();
            current_words = 0;
        }
        current += line;
        current += '\n';
        current_words += words;
    }
    // The last part is kept unless nothing but blank text was gathered.
    if (!trim_white_space(current).empty())
        parts.push_back(std::move(current));
    return parts;
}
