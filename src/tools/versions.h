// Version numbers as release tags and program versions write them. Two
// separate readers: the strict AppVersion of the program's own updates, and
// the lenient number list of release tags (OBS). They accept different
// texts on purpose; neither stands in for the other.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The program's own version, as the About tab and the user agent show it.
inline constexpr std::string_view APP_VERSION_TEXT = "0.8.1";

// A program version: three numbers of at most six digits each, ordered by
// major, then minor, then patch.
struct AppVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;

    auto operator<=>(const AppVersion&) const = default;
};

// Exactly three "."-separated pieces of 1 to 6 ASCII digits (leading zeros
// allowed), once Unicode white space is removed at both ends: "0.8.1" and
// " 01.02.003\n" read; "1.2", "1.2.3.", "1..3", "1.2.+3" and "1234567.0.0"
// do not.
std::optional<AppVersion> parse_app_version(std::string_view text);

// The numbers of a version text, read from the front: the text is cut at
// every "." and "-", and each piece gives the number formed by its leading
// ASCII digits. The list stops at the first piece without a leading digit
// (an empty piece too) or whose digits overflow 64 bits; that piece and the
// rest are ignored. "31.1.2" gives 31, 1, 2; "28.0.0-rc1" gives 28, 0, 0;
// "30.2beta" gives 30, 2; "latest" gives nothing. Never fails.
std::vector<uint64_t> parse_version_numbers(std::string_view text);

// The pieces of a version text not read yet, for next_version_number.
struct VersionPieces {
    std::string_view rest;
    bool done = false; // the last piece has been taken
};

// The step parse_version_numbers repeats: takes the next piece and gives
// its number, or nothing, which ends the reading (no piece left, a piece
// without a leading digit, or an overflow).
std::optional<uint64_t> next_version_number(VersionPieces& pieces);
