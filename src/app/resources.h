// Files linked into the program (see resources/resources.S.in): the window
// icon, the logo, the links row's icons and the interface fonts. They live
// for the whole process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

std::span<const uint8_t> embedded_icon_png();
std::span<const uint8_t> embedded_logo_png();
// The links row's icon n (0 to 3) for the light or the dark theme.
std::span<const uint8_t> embedded_social_png(size_t n, bool dark);
std::span<const uint8_t> embedded_font_ttf();
std::span<const uint8_t> embedded_mono_font_ttf();
