#include "text/utf8.h"

#include <cstddef>
#include <cstdint>

bool is_valid_utf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        std::uint8_t lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the length and the range allowed for the
        // second byte; that range is what rules out overlong forms,
        // surrogates and code points above U+10FFFF.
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
            return false; // a continuation byte, C0, C1 or F5 to FF
        }
        if (size - i < length)
            return false;
        if (data[i + 1] < second_min || data[i + 1] > second_max)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
