// Files linked into the program (see resources/resources.S.in): the window
// icon and the interface font. They live for the whole process.
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> embedded_icon_png();
std::span<const uint8_t> embedded_font_ttf();
