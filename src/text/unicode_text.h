// Unicode-aware helpers over UTF-8 texts: white space (the Unicode
// White_Space property, as ICU knows it: the ASCII blanks 09-0D and 20,
// U+0085, U+00A0, U+2000 to U+200A, U+202F, U+3000...), trimming and
// lower-casing. An ill-formed byte counts as one character that is not white
// space, so the helpers never fail. Any thread; no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text without its leading, trailing or both runs of white space.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing, language-neutral ("RÉSUMÉ" gives "résumé");
// lengths may change (U+0130 gives "i" and a combining dot above) and a
// final capital sigma becomes ς.
std::string lower_case(std::string_view text);

// Unicode Alphabetic or Numeric (general categories Nd, Nl and No).
bool is_alphanumeric(char32_t c);

// The number of Unicode scalar values (code points) in the text.
size_t count_scalar_values(std::string_view text);

// The first `count` scalar values of the text (all of it when shorter).
std::string_view first_scalar_values(std::string_view text, size_t count);

// The number of maximal runs of characters that are not white space.
size_t count_non_white_runs(std::string_view text);

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string valid_utf8_lossy(std::string_view bytes);
