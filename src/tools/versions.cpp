/*
 * Reads version texts in two ways. parse_app_version trims the text, then needs exactly three
 * dot-separated pieces, each read by read_app_version_piece. parse_version_numbers calls
 * next_version_number over and over on one VersionPieces cursor, which cuts a piece at "." or "-"
 * and keeps only its leading digits. That list ends at the first piece giving nothing.
 */
#include "tools/versions.h"

#include "text/unicode_text.h"

#include <charconv>

namespace {

// Six digits keep a piece at or below 999999, so the uint32_t arithmetic in read_app_version_piece
// cannot overflow.
constexpr size_t APP_VERSION_MAX_DIGITS = 6;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<uint32_t> read_app_version_piece(std::string_view piece)
{
    // An empty piece, as the middle one of "1..3", is refused here.
    if (piece.empty() || piece.size() > APP_VERSION_MAX_DIGITS)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : piece) {
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

} // namespace

std::optional<AppVersion> parse_app_version(std::string_view text)
{
    std::string_view rest = trim_white_space(text);
    uint32_t numbers[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        // For "1.2", no dot is found at i = 1 before the last piece, so the text is refused; for
        // "1.2.3.", a dot is found at i = 2.
        size_t dot = rest.find('.');
        bool last = i == 2;
        // The third piece runs to the end and may hold no further dot.
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        auto number = read_app_version_piece(rest.substr(0, dot));
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
        if (!last)
            rest.remove_prefix(dot + 1);
    }
    return AppVersion{numbers[0], numbers[1], numbers[2]};
}

std::optional<uint64_t> next_version_number(VersionPieces& pieces)
{
    if (pieces.done)
        return std::nullopt;
    size_t end = pieces.rest.find_first_of(".-");
    std::string_view piece = pieces.rest.substr(0, end);
    // done marks that the last piece was taken. After "1.", rest is empty but not done, so the
    // next call reads an empty piece, finds no digit and ends the list.
    if (end == std::string_view::npos) {
        pieces.rest = {};
        pieces.done = true;
    } else {
        pieces.rest.remove_prefix(end + 1);
    }
    size_t digits = 0;
    // For the piece "2beta", digits stops at 1 and the number is 2.
    while (digits < piece.size() && is_digit(piece[digits]))
        ++digits;
    if (digits == 0)
        return std::nullopt;
    uint64_t value = 0;
    // More digits than 2^64 - 1 holds make from_chars report result_out_of_range, which ends the
    // list.
    auto [stop, error] = std::from_chars(piece.data(), piece.data() + digits, value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::vector<uint64_t> parse_version_numbers(std::string_view text)
{
    std::vector<uint64_t> numbers;
    VersionPieces pieces{text};
    while (auto number = next_version_number(pieces))
        numbers.push_back(*number);
    return numbers;
}
