/*
 * Turns SVG text into straight-alpha 8-bit RGBA by rendering it with librsvg onto a cairo ARGB32
 * surface. The whole document is scaled into a viewport of the requested size, and each row is
 * converted with premultiplied_argb32_to_rgba. SvgImageCache::image rasterizes and uploads a
 * texture the first time a uri and size pair is asked for, then returns the stored entry on later
 * calls.
 */
#include "app/svg_image.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <memory>

namespace {

// Deleters that let unique_ptr release the librsvg handle, the surface and the cairo context on
// every early return.
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// Rasters larger than this are refused: icons are a few dozen pixels.
constexpr int MAX_EDGE_PX = 4096;

} // namespace

// Cairo keeps colours multiplied by alpha in a native-endian word, alpha in the top byte. Dividing
// by alpha with rounding restores the straight colour: a=128 with stored r=64 gives
// (64*255+64)/128 = 128. A fully transparent pixel becomes black. The loop stops at whichever span
// runs out first.
void premultiplied_argb32_to_rgba(std::span<const uint32_t> argb, std::span<uint8_t> rgba)
{
    for (size_t i = 0; i < argb.size() && i * 4 + 3 < rgba.size(); ++i) {
        const uint32_t pixel = argb[i];
        const uint32_t a = pixel >> 24;
        uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (a == 0) {
            r = g = b = 0;
        } else if (a < 255) {
            r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
            g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
            b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
        }
        rgba[i * 4] = static_cast<uint8_t>(r);
        rgba[i * 4 + 1] = static_cast<uint8_t>(g);
        rgba[i * 4 + 2] = static_cast<uint8_t>(b);
        rgba[i * 4 + 3] = static_cast<uint8_t>(a);
    }
}

std::optional<RgbaImage> rasterize_svg(std::string_view svg, int width_px, int height_px)
{
    // The 4096 edge limit caps the pixel buffer at 4096 × 4096 × 4 bytes, which is 64 MiB.
    if (width_px <= 0 || height_px <= 0 || width_px > MAX_EDGE_PX || height_px > MAX_EDGE_PX || svg.empty())
        return std::nullopt;
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) {
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_px, height_px));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    {
        // The inner scope destroys the cairo context before the surface is flushed and its bytes
        // are read.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0, 0, static_cast<double>(width_px), static_cast<double>(height_px)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
            if (error)
                g_error_free(error);
            return std::nullopt;
        }
    }
    // Cairo needs a flush after drawing before the raw bytes are read directly.
    cairo_surface_flush(surface.get());

    RgbaImage image;
    image.width_px = width_px;
    image.height_px = height_px;
    image.pixels.resize(static_cast<size_t>(width_px) * static_cast<size_t>(height_px) * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Rows may be padded, so source rows are stepped by the stride, not by width × 4.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height_px; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        premultiplied_argb32_to_rgba(std::span(row, static_cast<size_t>(width_px)),
                                     std::span(image.pixels).subspan(static_cast<size_t>(y) * width_px * 4,
                                                                     static_cast<size_t>(width_px) * 4));
    }
    return image;
}

const Texture* SvgImageCache::image(const std::string& uri, std::string_view svg, int width_px, int height_px)
{
    // The size is part of the key, so the same uri asked for at two sizes gives two separate
    // rasters.
    auto key = std::make_tuple(uri, width_px, height_px);
    auto found = rasters_.find(key);
    if (found == rasters_.end()) {
        std::optional<Texture> texture;
        if (std::optional<RgbaImage> raster = rasterize_svg(svg, width_px, height_px))
            texture = upload_(uri, *raster);
        // A failed raster is stored as an empty optional, so later calls for that key return
        // nullptr without rasterizing the SVG again.
        found = rasters_.emplace(std::move(key), texture).first;
    }
    return found->second ? &*found->second : nullptr;
}
