/*
 * Checks decode_png_rgba on several kinds of PNG input: the embedded icon, images written at test
 * time by stb's PNG writer through encode_png, two hand-made byte arrays, and broken data. Each
 * case either expects an image of 8-bit RGBA pixels, four bytes per pixel in row order, or expects
 * an empty result. Grey images, with or without alpha, belong to the empty group.
 */
#include "app/png_image.h"
#include "app/resources.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

namespace {

// Encodes a tightly packed pixel buffer as an in-memory PNG. The row stride passed to the writer
// is width * channels, so pixels must hold width * height * channels bytes; a 2 x 1 RGB image, for
// example, needs 6.
std::vector<uint8_t> encode_png(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes;
    // The writer hands over the file in pieces through this callback, and each piece is appended
    // in turn, so bytes ends up holding the whole file in order.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(append, &bytes, width, height, channels, pixels.data(), width * channels);
    return bytes;
}

} // namespace

TEST(DecodePngRgba, EmbeddedIconIsA256SquareRgbaImage)
{
    auto image = decode_png_rgba(embedded_icon_png());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width_px, 256);
    EXPECT_EQ(image->height_px, 256);
    // 256 * 256 pixels at four bytes each is 262144 bytes, so the decoded buffer keeps no row
    // padding.
    EXPECT_EQ(image->pixels.size(), 256u * 256u * 4u);
}

TEST(DecodePngRgba, RgbGetsAnOpaqueAlphaChannel)
{
    std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60}; // 2 x 1
    auto image = decode_png_rgba(encode_png(2, 1, 3, rgb));
    ASSERT_TRUE(image);
    // Each 3-byte pixel gains a fourth byte of 255, so 10,20,30 becomes 10,20,30,255.
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(DecodePngRgba, BrokenDataGivesNothing)
{
    auto good = encode_png(2, 1, 3, {1, 2, 3, 4, 5, 6});
    // Keeps the first half of a valid encoded file, so the data starts well but stops partway
    // through.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::string text = "not a png at all";
    // An empty span, a cut-off file and plain text must each give an empty result, not an image.
    for (std::span<const uint8_t> bytes : {std::span<const uint8_t>(), std::span<const uint8_t>(truncated),
                                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                    text.size())})
        EXPECT_FALSE(decode_png_rgba(bytes));
}

TEST(DecodePngRgba, PaletteAnd16BitBecome8BitRgbaAndGreyGivesNothing)
{
    // 2 x 1, palette (10,20,30) and (40,50,60), the second half transparent.
    const std::vector<uint8_t> palette = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xc3, 0xfc, 0x8f, 0xb8, 0x00, 0x00, 0x00,
        0x06, 0x50, 0x4c, 0x54, 0x45, 0x0a, 0x14, 0x1e, 0x28, 0x32, 0x3c, 0xd5, 0x1b, 0xb4, 0xe9, 0x00, 0x00, 0x00,
        0x02, 0x74, 0x52, 0x4e, 0x53, 0xff, 0x80, 0x08, 0x0f, 0xb3, 0x6a, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41,
        0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x04, 0x00, 0x00, 0x04, 0x00, 0x02, 0xbf, 0x7a, 0x3f, 0x4a, 0x00, 0x00,
        0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // 1 x 1 RGB with 16-bit channels 0x1234 0x5678 0x9ABC.
    const std::vector<uint8_t> rgb16 = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02, 0x00, 0x00, 0x00, 0xc0, 0xe7, 0x8f, 0x9d, 0x00, 0x00, 0x00,
        0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x32, 0x09, 0xab, 0x98, 0xb5, 0x07, 0x00, 0x06, 0x27,
        0x02, 0x6b, 0x0e, 0xde, 0xd5, 0x7a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

    auto from_palette = decode_png_rgba(palette);
    ASSERT_TRUE(from_palette);
    // The second palette entry's transparency is expected as alpha 128, while the first entry
    // stays at 255.
    EXPECT_EQ(from_palette->pixels, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 128}));
    auto from_rgb16 = decode_png_rgba(rgb16);
    ASSERT_TRUE(from_rgb16);
    // Each 16-bit channel is expected to keep only its high byte, so 0x1234 becomes 0x12, and an
    // opaque alpha of 255 is added.
    EXPECT_EQ(from_rgb16->pixels, (std::vector<uint8_t>{0x12, 0x56, 0x9A, 255}));

    // A single grey channel, then grey plus alpha: both must be refused.
    EXPECT_FALSE(decode_png_rgba(encode_png(1, 1, 1, {77})));
    EXPECT_FALSE(decode_png_rgba(encode_png(1, 1, 2, {77, 200})));
}
