#include "app/resources.h"

extern "C" {
extern const uint8_t morvela_icon_png[];
extern const uint8_t morvela_icon_png_end[];
extern const uint8_t morvela_font_ttf[];
extern const uint8_t morvela_font_ttf_end[];
}

std::span<const uint8_t> embedded_icon_png()
{
    return {morvela_icon_png, morvela_icon_png_end};
}

std::span<const uint8_t> embedded_font_ttf()
{
    return {morvela_font_ttf, morvela_font_ttf_end};
}
