/*
 * Trims white space from both ends of a text, one character at a time: leading_white and
 * trailing_white give the byte length of the white character at one end, or 0, and
 * trim_white_space removes that many bytes until a step gives 0. The result is a view into the
 * caller's bytes.
 */
#include "text/white_space.h"

#include <array>

namespace {

// UTF-8 forms of the white-space characters beyond ASCII.
constexpr std::array<std::string_view, 19> WIDE_WHITE_SPACE = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

bool is_ascii_white(char c)
{
    // The range from tab to carriage return covers ASCII's five white-space control characters.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t leading_white(std::string_view text)
{
    if (text.empty())
        return 0;
    // A byte of a multibyte UTF-8 form is 0x80 or above, so it never passes this test, whether
    // char is signed or not.
    if (is_ascii_white(text.front()))
        return 1;
    for (std::string_view white : WIDE_WHITE_SPACE) {
        if (text.starts_with(white))
            return white.size();
    }
    return 0;
}

size_t trailing_white(std::string_view text)
{
    if (text.empty())
        return 0;
    if (is_ascii_white(text.back()))
        return 1;
    for (std::string_view white : WIDE_WHITE_SPACE) {
        if (text.ends_with(white))
            return white.size();
    }
    return 0;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    while (size_t n = leading_white(text))
        text.remove_prefix(n);
    while (size_t n = trailing_white(text))
        text.remove_suffix(n);
    return text;
}
