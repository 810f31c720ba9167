// Unicode character classes and case mapping over UTF-8 text, through ICU
// (never the C locale functions, which know neither full case mappings nor
// the classes outside the current locale's code page).
//
//     std::string lower = to_lower_full("ÉTÉ İstanbul");    // "été i̇stanbul"
//     std::string_view phrase = trim_white_space(" \u00A0Bonjour ");
//
// Texts are expected to be valid UTF-8 (outside bytes go through
// replace_invalid_utf8 first); a malformed sequence counts as one character
// that belongs to no class. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode White_Space property (the ASCII blanks and controls \t to \r,
// U+0085, the no-break spaces, U+2000 to U+200A, the line and paragraph
// separators...).
bool is_white_space(char32_t c);

// Unicode Alphabetic or Numeric (general categories Nd, Nl and No).
bool is_alphanumeric(char32_t c);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing with the root locale's rules: lengths may change
// (U+0130 gives "i" and a combining dot above) and a final capital sigma
// becomes ς.
std::string to_lower_full(std::string_view text);

// The number of Unicode scalar values (code points) in the text.
size_t count_scalar_values(std::string_view text);

// The first `count` scalar values of the text (all of it when shorter).
std::string_view first_scalar_values(std::string_view text, size_t count);
