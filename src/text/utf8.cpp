#include "text/utf8.h"

#include <cstddef>
#include <cstdint>

namespace {

// The sequence at `i`: its length and whether it is well-formed. An
// ill-formed one's length covers the bytes that could still have begun a
// valid sequence (at least one), which is what a replacement stands for.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequence_at(const std::uint8_t* data, std::size_t size, std::size_t i)
{
    std::uint8_t lead = data[i];
    if (lead < 0x80)
        return {1, true};
    // The lead byte fixes the length and the range allowed for the second
    // byte; that range is what rules out overlong forms, surrogates and code
    // points above U+10FFFF.
    std::size_t length;
    std::uint8_t second_min = 0x80, second_max = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            second_min = 0xA0; // below: overlong
        else if (lead == 0xED)
            second_max = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            second_min = 0x90; // below: overlong
        else if (lead == 0xF4)
            second_max = 0x8F; // above: beyond U+10FFFF
    } else {
        return {1, false}; // a continuation byte, C0, C1 or F5 to FF
    }
    if (i + 1 >= size || data[i + 1] < second_min || data[i + 1] > second_max)
        return {1, false};
    for (std::size_t k = 2; k < length; ++k)
        if (i + k >= size || (data[i + k] & 0xC0) != 0x80)
            return {k, false};
    return {length, true};
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        Sequence sequence = sequence_at(data, bytes.size(), i);
        if (!sequence.valid)
            return false;
        i += sequence.length;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::string text;
    text.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        Sequence sequence = sequence_at(data, bytes.size(), i);
        if (sequence.valid)
            text.append(bytes.substr(i, sequence.length));
        else
            text.append("\xEF\xBF\xBD");
        i += sequence.length;
    }
    return text;
}
