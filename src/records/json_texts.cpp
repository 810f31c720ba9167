/*
 * Builds the English fragments that the JSON record reader puts into its failures. found_text
 * shows a value met in the text, using float_text for numbers and quoted_text for strings;
 * expected_text gives the name an expected type calls itself; unknown_word_text lists the words an
 * enumeration accepts. classify_syntax_error reads a nlohmann parse error's id and text to find
 * where parsing stopped and what it met. Each function depends only on its arguments, and only
 * classify_syntax_error returns a view into its input.
 */
#include "records/json_texts.h"

#include <array>
#include <charconv>
#include <cmath>

namespace json_detail {

std::string float_text(double value)
{
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    std::array<char, 64> buffer{};
    // Scientific form with no precision gives the shortest digits that read back to the same
    // double, e.g. 1500.0 as 1.5e+03; the rest only moves the decimal point.
    auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string_view scientific(buffer.data(), static_cast<size_t>(written.ptr - buffer.data()));

    std::string sign;
    // The sign is set aside so that digits holds only digits.
    if (scientific.front() == '-') {
        sign = "-";
        scientific.remove_prefix(1);
    }
    size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars accepts a leading minus but not a plus, so +03 is cut to 03 before it is parsed.
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // value = digits * 10^k, with 10^(kk-1) <= value < 10^kk
    const int length = static_cast<int>(digits.size());
    // Worked through 1.5e+03: digits 15, length 2, exponent 3, so k = 2 and kk = 4, and the first
    // branch writes 15, two zeros and .0, giving 1500.0.
    const int k = exponent - (length - 1);
    const int kk = length + k;
    std::string text;
    if (k >= 0 && kk <= 16) {
        text = digits + std::string(static_cast<size_t>(k), '0') + ".0";
    } else if (kk > 0 && kk <= 16) {
        // The point falls inside the digits: 1.2345e+02 has kk = 3 and gives 123.45.
        text = digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Small values down to kk = -4 get leading zeros: 2.5e-01 has k = -2 and kk = 0, giving
        // 0.25.
        text = "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
    } else if (length == 1) {
        // Beyond those ranges the text is scientific with exponent kk - 1, with no point for a
        // single digit: 1e16 has kk = 17 and gives 1e16, while 1.5e-7 takes the next line.
        text = digits + "e" + std::to_string(kk - 1);
    } else {
        text = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
    }
    return sign + text;
}

std::string quoted_text(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') {
                std::array<char, 8> hex{};
                auto end = std::to_chars(hex.data(), hex.data() + hex.size(), static_cast<unsigned char>(c), 16).ptr;
                out += "\\u{" + std::string(hex.data(), end) + "}";
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string expected_text(const JsonType& type)
{
    switch (type.kind) {
    case JsonKind::Text: return "a string";
    case JsonKind::Bool: return "a boolean";
    case JsonKind::U64: return "u64";
    case JsonKind::I64: return "i64";
    case JsonKind::F32: return "f32";
    case JsonKind::Words: return "variant identifier";
    // A nullable value names itself by its content, so an optional string expects "a string".
    case JsonKind::Nullable: return expected_text(*type.inner);
    case JsonKind::List: return "a sequence";
    case JsonKind::Record: return "struct " + std::string(type.name);
    }
    return "a value";
}

std::string unknown_word_text(std::string_view word, std::span<const std::string_view> words)
{
    // The wording follows the count: one word alone, two joined by "or", three or more after "one
    // of", e.g. expected one of `a`, `b`, `c`.
    std::string text = "unknown variant `" + std::string(word) + "`, expected ";
    if (words.empty())
        return text + "nothing";
    if (words.size() == 1)
        return text + "`" + std::string(words[0]) + "`";
    if (words.size() == 2)
        return text + "`" + std::string(words[0]) + "` or `" + std::string(words[1]) + "`";
    text += "one of ";
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "`" : ", `") + std::string(words[i]) + "`";
    return text;
}

std::string found_text(const Event& event)
{
    switch (event.kind) {
    case EventKind::Null: return "null";
    case EventKind::Bool: return event.boolean ? "boolean `true`" : "boolean `false`";
    // Unsigned and signed events print alike, so -5 met where u64 is expected shows as integer
    // `-5`.
    case EventKind::Unsigned: return "integer `" + std::to_string(event.unsigned_value) + "`";
    case EventKind::Integer: return "integer `" + std::to_string(event.integer_value) + "`";
    case EventKind::Float: return "floating point `" + float_text(event.float_value) + "`";
    // A String event must carry its text, which is dereferenced without a check.
    case EventKind::String: return "string " + quoted_text(*event.text);
    case EventKind::ObjectStart: return "map";
    case EventKind::ArrayStart: return "sequence";
    }
    return "value";
}

SyntaxError classify_syntax_error(int id, std::string_view what)
{
    SyntaxError result;
    // Id 406 is taken as a number beyond the double range; its text is not read.
    if (id == 406) {
        result.token = SyntaxToken::Malformed;
        result.number_overflow = true;
        return result;
    }
    constexpr std::string_view while_parsing = "while parsing ";
    size_t context_at = what.find(while_parsing);
    // Searching from context_at keeps the separator after the context. When "while parsing " is
    // absent, a find from npos also gives npos. For a text holding "while parsing object key -
    // unexpected '}'", the context is object key, which gives place Key and token CloseBrace.
    size_t detail_at = what.find(" - ", context_at);
    if (context_at == std::string_view::npos || detail_at == std::string_view::npos)
        return result;
    context_at += while_parsing.size();
    std::string_view context = what.substr(context_at, detail_at - context_at);
    std::string_view detail = what.substr(detail_at + 3);

    if (context == "array")
        result.place = SyntaxPlace::Array;
    else if (context == "object")
        result.place = SyntaxPlace::Object;
    else if (context == "object key")
        result.place = SyntaxPlace::Key;
    else if (context == "object separator")
        result.place = SyntaxPlace::Colon;

    constexpr std::string_view unexpected = "unexpected ";
    if (detail.starts_with(unexpected)) {
        detail.remove_prefix(unexpected.size());
        if (detail.starts_with("end of input"))
            result.token = SyntaxToken::End;
        else if (detail.starts_with("']'"))
            result.token = SyntaxToken::CloseBracket;
        else if (detail.starts_with("'}'"))
            result.token = SyntaxToken::CloseBrace;
        // An unexpected token other than end of input, ] or } keeps OtherToken.
        return result;
    }
    // A detail that does not start with "unexpected " is the lexer's own message. lexer_message
    // views into what, so what must outlive the result.
    result.token = SyntaxToken::Malformed;
    result.lexer_message = detail;
    return result;
}

} // namespace json_detail
