// PNG decoding for the window icon and the interface's images.
//
//   auto image = decode_png_rgba(bytes);   // nothing when the bytes are not a PNG
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct RgbaImage {
    int width_px = 0;
    int height_px = 0;
    std::vector<uint8_t> pixels; // rows top to bottom, 4 bytes per pixel (R, G, B, A)
};

// Decodes a PNG into 8-bit RGBA; an image without alpha gets an opaque one.
// Grey and grey-with-alpha pictures give nothing.
[[nodiscard]] std::optional<RgbaImage> decode_png_rgba(std::span<const uint8_t> png);
