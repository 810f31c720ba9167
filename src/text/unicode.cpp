/*
 * Classifies, trims, lower-cases and counts UTF-8 text through ICU. ASCII input takes byte-level
 * fast paths; other text is decoded with ICU's U8_NEXT and U8_PREV macros, which yield a negative
 * value for an ill-formed sequence and step past it. Lower-casing of non-ASCII text uses a
 * per-thread root-locale case map, opened on first use and closed when its thread ends.
 */
#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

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

} // namespace

bool is_white_space(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c)
{
    // ASCII answers come from the letter and digit ranges, without calling ICU.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC))
        return true;
    const int8_t type = u_charType(code);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_white_space(std::string_view text)
{
    const char* data = text.data();
    int32_t start = 0;
    int32_t end = size_of(text);
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(data, next, end, c);
        // A negative c marks an ill-formed sequence, which stops the trimming as a character that
        // is not white space.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // U8_PREV stops at start, so the backward scan never reaches into the part already trimmed
        // from the front.
        U8_PREV(data, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string to_lower_full(std::string_view text)
{
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    std::string lower(text);
    // Pure ASCII text lower-cases byte by byte and keeps its length.
    if (ascii) {
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    UCaseMap* map = root_case_map();
    // Without a case map, the text comes back unchanged.
    if (map == nullptr)
        return lower;
    // Lower-casing grows a text at most threefold; retry once with the size
    // ICU asks for, should it ever need more.
    lower.resize(text.size() * 3 + 4);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8ToLower(map, lower.data(), size_of(lower), text.data(), size_of(text), &status);
        // On overflow ICU reports the length it needs, so the second attempt gets a buffer of
        // exactly that size.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        lower.resize(static_cast<size_t>(length));
        return lower;
    }
    // Reached only when the second attempt overflows too; the input then comes back unchanged.
    return std::string(text);
}

size_t count_scalar_values(std::string_view text)
{
    size_t count = 0;
    int32_t i = 0;
    const int32_t end = size_of(text);
    while (i < end) {
        UChar32 c;
        U8_NEXT(text.data(), i, end, c);
        // An ill-formed sequence still counts as one value.
        ++count;
    }
    return count;
}

std::string_view first_scalar_values(std::string_view text, size_t count)
{
    int32_t i = 0;
    const int32_t end = size_of(text);
    for (size_t taken = 0; taken < count && i < end; ++taken) {
        UChar32 c;
        U8_NEXT(text.data(), i, end, c);
    }
    // i always ends on a boundary that U8_NEXT reached, so the prefix never splits a sequence.
    return text.substr(0, static_cast<size_t>(i));
}
