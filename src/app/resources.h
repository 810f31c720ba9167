// Pictures linked into the program (see resources/resources.S.in): the
// window icon, the logo and the links row's icons. They live for the whole
// process. The fonts are the theme's (theme/fonts.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

std::span<const uint8_t> embedded_icon_png();
std::span<const uint8_t> embedded_logo_png();
// The links row's icon n (0 to 3) for the light or the dark theme.
std::span<const uint8_t> embedded_social_png(size_t n, bool dark);
