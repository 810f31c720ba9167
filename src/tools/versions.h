// Version numbers as release tags and program versions write them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The numbers of a version text, read from the front: the text is cut at
// every "." and "-", and each piece gives the number formed by its leading
// ASCII digits. The list stops at the first piece without a leading digit
// (an empty piece too) or whose digits overflow 64 bits; that piece and the
// rest are ignored. "31.1.2" gives 31, 1, 2; "28.0.0-rc1" gives 28, 0, 0;
// "30.2beta" gives 30, 2; "latest" gives nothing. Never fails.
std::vector<uint64_t> parse_version_numbers(std::string_view text);
