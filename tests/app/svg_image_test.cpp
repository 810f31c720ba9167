/*
 * Checks how SVG documents become textures. It converts premultiplied native-endian ARGB32 words
 * into straight RGBA bytes, rasterizes a document at a requested pixel size, and refuses malformed
 * input and zero sizes. It also covers the texture cache, which uploads each URI and size once and
 * remembers failures. The cache takes an upload callback, so the tests count uploads through it
 * and use the upload count as the texture id.
 */
#include "app/svg_image.h"

#include "icons/icons.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(PremultipliedToStraight, ChannelsAreDividedByAlphaAndSwizzled)
{
    // Cairo's native-endian ARGB32 words.
    const std::vector<uint32_t> argb = {0xFF102030, 0x80400000, 0x00000000, 0x40102030};
    std::vector<uint8_t> rgba(argb.size() * 4);
    premultiplied_argb32_to_rgba(argb, rgba);
    // The top byte is alpha, and each colour channel is scaled back by 255/alpha. So 0x80400000
    // gives red 0x40*255/0x80 ≈ 0x80, and 0x40102030 gives 0x40, 0x80, 0xBF. The all-zero word
    // yields four zero bytes.
    EXPECT_EQ(rgba, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0x40, 0x80,
                                          0xBF, 0x40}));
}

TEST(RasterizeSvg, HalfTransparentRedFillsOnlyItsHalf)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\" viewBox=\"0 0 2 1\">"
                            "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"#ff0000\" fill-opacity=\"0.5\"/>"
                            "</svg>";
    // The 2×1 viewBox is scaled to 4×2 pixels, so the rect covering the left half fills columns 0
    // and 1 of both rows.
    auto image = rasterize_svg(svg, 4, 2); // twice the document's size
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixels.size(), 4u * 2u * 4u);
    auto pixel = [&](int x, int y) {
        // Pixels are row-major, four bytes each, with a stride of 4 pixels per row.
        const uint8_t* p = &image->pixels[static_cast<size_t>(y * 4 + x) * 4];
        return std::vector<uint8_t>(p, p + 4);
    };
    // Straight output keeps full red, and the 0.5 opacity shows only in alpha, about 128.
    const std::vector<uint8_t> red = pixel(1, 1);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    EXPECT_NEAR(red[3], 128, 1);
    // Column 3 lies in the unfilled half and stays fully transparent.
    EXPECT_EQ(pixel(3, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(RasterizeSvg, RefusesBrokenDocumentsAndEmptySizes)
{
    // Truncated markup and an empty string both give no image.
    EXPECT_FALSE(rasterize_svg("<svg", 8, 8));
    EXPECT_FALSE(rasterize_svg("", 8, 8));
    const std::string ok = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
    EXPECT_TRUE(rasterize_svg(ok, 1, 1));
    // A zero width is refused even for a document that rasterizes at 1×1.
    EXPECT_FALSE(rasterize_svg(ok, 0, 8));
}

TEST(SvgImageCache, OneUploadPerUriAndSizeAndFailuresAreNotRetried)
{
    std::vector<std::pair<int, int>> uploads;
    // Each upload is recorded, and its 1-based count comes back as the texture id, so distinct
    // uploads get distinct ids.
    SvgImageCache cache([&](std::string_view, const RgbaImage& image) -> std::optional<Texture> {
        uploads.emplace_back(image.width_px, image.height_px);
        return Texture{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(uploads.size())), image.width_px,
                       image.height_px};
    });
    IconDocument house = icon_svg({Rgba8{0x12, 0x60, 0xC4, 0xFF}, 22, 1.75f, icon_id(Icon::House)});
    const Texture* first = cache.image(house.uri, *house.bytes, 22, 22);
    ASSERT_TRUE(first);
    // A repeat request for the same URI and size returns the same pointer and does not call the
    // uploader.
    EXPECT_EQ(cache.image(house.uri, *house.bytes, 22, 22), first);
    ASSERT_TRUE(cache.image(house.uri, *house.bytes, 33, 33));
    EXPECT_EQ(uploads, (std::vector<std::pair<int, int>>{{22, 22}, {33, 33}}));

    EXPECT_FALSE(cache.image("bytes://broken.svg", "<svg", 8, 8));
    // The repeat call for the broken URI still returns null and adds no upload, so uploads stays
    // at two.
    EXPECT_FALSE(cache.image("bytes://broken.svg", "<svg", 8, 8));
    EXPECT_EQ(uploads.size(), 2u);
}

TEST(SvgImageCache, TheHouseIconIsDrawnInItsColour)
{
    IconDocument house = icon_svg({Rgba8{0x12, 0x60, 0xC4, 0xFF}, 24, 1.75f, icon_id(Icon::House)});
    auto image = rasterize_svg(*house.bytes, 24, 24);
    ASSERT_TRUE(image);
    size_t opaque = 0;
    for (size_t i = 0; i < image->pixels.size(); i += 4) {
        // Only fully opaque pixels are checked, since antialiased edges have lower alpha. Where
        // coverage is full, the straight colour must equal the icon colour exactly.
        if (image->pixels[i + 3] == 255) {
            ++opaque;
            EXPECT_EQ(image->pixels[i], 0x12);
            EXPECT_EQ(image->pixels[i + 1], 0x60);
            EXPECT_EQ(image->pixels[i + 2], 0xC4);
        }
    }
    // More than five opaque pixels shows the stroke was actually drawn.
    EXPECT_GT(opaque, 5u);
}
