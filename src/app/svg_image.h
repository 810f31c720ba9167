// SVG documents rasterised with librsvg at an exact pixel size, and the
// window's cache of those rasters as textures.
//
//   SvgImageCache cache(upload_gl_texture);
//   const Texture* t = cache.image(doc.uri, *doc.bytes, 22, 22);  // nothing on failure
//
// Each (URI, width, height) is rasterised and uploaded once; a document that
// fails stays failed under that key. Interface thread.
#pragma once

#include "app/png_image.h"
#include "app/textures.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

// The document drawn to fill width × height pixels, in straight-alpha RGBA;
// nothing when it does not parse or a size is not positive.
[[nodiscard]] std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width_px, int height_px);

// Cairo's premultiplied native-endian ARGB32 rows to straight RGBA bytes.
void premultiplied_argb32_to_rgba(std::span<const uint32_t> argb, std::span<uint8_t> rgba);

class SvgImageCache {
public:
    explicit SvgImageCache(TextureUpload upload) : upload_(std::move(upload)) {}

    // The texture of the document at that size, rasterised on first use.
    const Texture* image(const std::string& uri, std::string_view svg, int width_px, int height_px);

    size_t size() const { return rasters_.size(); }

private:
    TextureUpload upload_;
    std::map<std::tuple<std::string, int, int>, std::optional<Texture>> rasters_;
};
