/*
 * Writes a number with std::to_chars in fixed notation, then turns its point into a comma, so the
 * C locale never changes the output.
 */
#include "text/number_text.h"

#include <charconv>

std::string decimal_comma_text(double value, int decimals)
{
    char buffer[400]; // the widest double in fixed notation has 309 digits before the point
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

std::string format_size(uint64_t bytes)
{
    if (bytes < 1'000'000'000)
        return decimal_comma_text(static_cast<double>(bytes) / 1e6, 0) + " Mo";
    // Example: 1 970 000 000 bytes gives 1,97 after the division, hence "1,97 Go".
    return decimal_comma_text(static_cast<double>(bytes) / 1e9, 2) + " Go";
}
