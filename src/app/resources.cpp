/*
 * Exposes the PNG bytes linked into the binary as spans. Each span runs from a blob's start symbol
 * to its _end symbol, and both symbols are declared here for every blob.
 */
#include "app/resources.h"

#include <array>

// Declares a blob's start and one-past-end symbols. The extern "C" block keeps their names
// unmangled, so they match the labels defined outside C++.
#define MORVELA_EMBEDDED(name)                                                                                         \
    extern const uint8_t name[];                                                                                       \
    extern const uint8_t name##_end[];

extern "C" {
MORVELA_EMBEDDED(morvela_icon_png)
MORVELA_EMBEDDED(morvela_logo_png)
MORVELA_EMBEDDED(morvela_social_0_png)
MORVELA_EMBEDDED(morvela_social_1_png)
MORVELA_EMBEDDED(morvela_social_2_png)
MORVELA_EMBEDDED(morvela_social_3_png)
MORVELA_EMBEDDED(morvela_social_dark_0_png)
MORVELA_EMBEDDED(morvela_social_dark_1_png)
MORVELA_EMBEDDED(morvela_social_dark_2_png)
MORVELA_EMBEDDED(morvela_social_dark_3_png)
}

#define MORVELA_SPAN(name) std::span<const uint8_t>(name, name##_end)

std::span<const uint8_t> embedded_icon_png()
{
    return MORVELA_SPAN(morvela_icon_png);
}

std::span<const uint8_t> embedded_logo_png()
{
    return MORVELA_SPAN(morvela_logo_png);
}

std::span<const uint8_t> embedded_social_png(size_t n, bool dark)
{
    const std::array<std::span<const uint8_t>, 4> light{
        MORVELA_SPAN(morvela_social_0_png), MORVELA_SPAN(morvela_social_1_png), MORVELA_SPAN(morvela_social_2_png),
        MORVELA_SPAN(morvela_social_3_png)};
    const std::array<std::span<const uint8_t>, 4> dark_icons{
        MORVELA_SPAN(morvela_social_dark_0_png), MORVELA_SPAN(morvela_social_dark_1_png),
        MORVELA_SPAN(morvela_social_dark_2_png), MORVELA_SPAN(morvela_social_dark_3_png)};
    // An index past 3 returns an empty span rather than reading past the arrays; decode_png_rgba
    // turns an empty span into nothing.
    if (n >= light.size())
        return {};
    return dark ? dark_icons[n] : light[n];
}
