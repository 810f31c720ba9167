#include "tools/versions.h"

#include <charconv>

std::vector<uint64_t> parse_version_numbers(std::string_view text)
{
    std::vector<uint64_t> numbers;
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of(".-", start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        size_t digits = 0;
        while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9')
            ++digits;
        if (digits == 0)
            break;
        uint64_t value = 0;
        auto [rest, error] = std::from_chars(piece.data(), piece.data() + digits, value);
        if (error != std::errc())
            break;
        numbers.push_back(value);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return numbers;
}
