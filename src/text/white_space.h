// Unicode white space around texts that come from outside (version texts,
// release tags, names typed by users).
#pragma once

#include <string_view>

// The text without the characters of Unicode's White_Space property at
// either end: ASCII's tab, line feed, vertical tab, form feed, carriage
// return and space, and U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000 in their UTF-8 forms. Bytes that are not
// UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);
