#include "text/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace {

bool is_ascii_white_space(unsigned char byte)
{
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}

// The code point at `index`, moving `index` past it; an ill-formed sequence
// gives a negative value.
UChar32 next_code_point(std::string_view text, int32_t& index)
{
    UChar32 c;
    U8_NEXT(text.data(), index, static_cast<int32_t>(text.size()), c);
    return c;
}

UChar32 previous_code_point(std::string_view text, int32_t& index)
{
    UChar32 c;
    U8_PREV(text.data(), 0, index, c);
    return c;
}

bool is_white_code_point(UChar32 c)
{
    return c >= 0 && u_isUWhiteSpace(c);
}

} // namespace

std::string_view trim_white_space_start(std::string_view text)
{
    int32_t index = 0;
    while (static_cast<size_t>(index) < text.size()) {
        auto byte = static_cast<unsigned char>(text[static_cast<size_t>(index)]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte))
                break;
            ++index;
            continue;
        }
        int32_t next = index;
        if (!is_white_code_point(next_code_point(text, next)))
            break;
        index = next;
    }
    return text.substr(static_cast<size_t>(index));
}

std::string_view trim_white_space_end(std::string_view text)
{
    auto end = static_cast<int32_t>(text.size());
    while (end > 0) {
        auto byte = static_cast<unsigned char>(text[static_cast<size_t>(end - 1)]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte))
                break;
            --end;
            continue;
        }
        int32_t previous = end;
        if (!is_white_code_point(previous_code_point(text, previous)))
            break;
        end = previous;
    }
    return text.substr(0, static_cast<size_t>(end));
}

std::string_view trim_white_space(std::string_view text)
{
    return trim_white_space_end(trim_white_space_start(text));
}

std::string lower_case(std::string_view text)
{
    // ASCII letters have no other lower case than their own in any language-
    // neutral mapping: most texts never need ICU.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

size_t count_non_white_runs(std::string_view text)
{
    size_t runs = 0;
    bool in_run = false;
    int32_t index = 0;
    const auto size = static_cast<int32_t>(text.size());
    while (index < size) {
        auto byte = static_cast<unsigned char>(text[static_cast<size_t>(index)]);
        bool white;
        if (byte < 0x80) {
            white = is_ascii_white_space(byte);
            ++index;
        } else {
            white = is_white_code_point(next_code_point(text, index));
        }
        if (!white && !in_run)
            ++runs;
        in_run = !white;
    }
    return runs;
}

std::string valid_utf8_lossy(std::string_view bytes)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}
