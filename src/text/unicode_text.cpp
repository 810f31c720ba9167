#include "text/unicode_text.h"

#include "text/utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>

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

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

using CaseMapPtr = std::unique_ptr<UCaseMap, CaseMapCloser>;

// One case map per thread: opening one loads the locale data, and a map may
// not be shared between threads.
UCaseMap* root_case_map()
{
    thread_local CaseMapPtr map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return CaseMapPtr(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    }();
    return map.get();
}

int32_t size_of(std::string_view text)
{
    return static_cast<int32_t>(text.size());
}

// Full lower-casing through ICU's case map, for the texts the fast path of
// lower_case leaves to it.
std::string lower_case_with_case_map(std::string_view text)
{
    UCaseMap* map = root_case_map();
    if (map == nullptr)
        return std::string(text);
    // Lower-casing grows a text at most threefold; retry once with the size
    // ICU asks for, should it ever need more.
    std::string lower(text.size() * 3 + 4, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8ToLower(map, lower.data(), size_of(lower), text.data(), size_of(text), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        lower.resize(static_cast<size_t>(length));
        return lower;
    }
    return std::string(text);
}

bool is_alphanumeric_by_properties(UChar32 code)
{
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(code);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The class of every character of the Basic Multilingual Plane, worked out
// once (8 KiB): word splitting asks it for nearly every character of a
// transcript.
struct BmpAlphanumeric {
    BmpAlphanumeric()
    {
        for (UChar32 c = 0; c < 0x10000; ++c)
            if (is_alphanumeric_by_properties(c))
                bits[static_cast<size_t>(c) >> 6] |= uint64_t{1} << (c & 63);
    }
    std::array<uint64_t, 0x10000 / 64> bits{};
};

} // namespace

std::string lower_case(std::string_view text)
{
    // In the root locale the full lower-case mapping is the simple one, one
    // code point for one, except for two characters: U+0130 (İ gives i and a
    // combining dot) and U+03A3 (Σ gives ς at the end of a word). Texts with
    // either, or with ill-formed bytes, go through ICU's case map whole.
    const char* data = text.data();
    const int32_t size = size_of(text);
    std::string lower(text.size() + 16, '\0');
    size_t out = 0;
    int32_t i = 0;
    while (i < size) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80) {
            lower[out++] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(data, i, size, c);
        if (c < 0 || c == 0x130 || c == 0x3A3)
            return lower_case_with_case_map(text);
        // Room for this character and for the rest of the text as it is.
        if (lower.size() - out < static_cast<size_t>(size - i) + U8_MAX_LENGTH)
            lower.resize(lower.size() + text.size() + 16);
        U8_APPEND_UNSAFE(lower.data(), out, u_tolower(c));
    }
    lower.resize(out);
    return lower;
}

bool is_alphanumeric(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c < 0x10000) {
        static const BmpAlphanumeric table;
        return (table.bits[c >> 6] >> (c & 63)) & 1;
    }
    return is_alphanumeric_by_properties(static_cast<UChar32>(c));
}

size_t count_scalar_values(std::string_view text)
{
    size_t count = 0;
    int32_t i = 0;
    while (static_cast<size_t>(i) < text.size()) {
        next_code_point(text, i);
        ++count;
    }
    return count;
}

std::string_view first_scalar_values(std::string_view text, size_t count)
{
    int32_t i = 0;
    for (size_t taken = 0; taken < count && static_cast<size_t>(i) < text.size(); ++taken)
        next_code_point(text, i);
    return text.substr(0, static_cast<size_t>(i));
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
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}
