#include "app/png_image.h"

#include <climits>
#include <memory>
#include <stb/stb_image.h>

std::optional<RgbaImage> decode_png_rgba(std::span<const uint8_t> png)
{
    if (png.empty() || png.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    // Refuse anything but a PNG signature: stb_image would also take JPEG, GIF...
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < sizeof signature || !std::equal(std::begin(signature), std::end(signature), png.begin()))
        return std::nullopt;

    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    // Grey pictures (with or without alpha) are refused; palettes expand to
    // RGB or RGBA and 16-bit channels are reduced to 8 bits.
    if (!stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels_in_file) ||
        channels_in_file < 3)
        return std::nullopt;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels_in_file, 4),
        &stbi_image_free);
    if (!data || width <= 0 || height <= 0)
        return std::nullopt;

    RgbaImage image;
    image.width_px = width;
    image.height_px = height;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    image.pixels.assign(data.get(), data.get() + size);
    return image;
}
