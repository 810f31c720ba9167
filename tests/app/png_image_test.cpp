#include "app/png_image.h"
#include "app/resources.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> encode_png(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes;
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
    EXPECT_EQ(image->pixels.size(), 256u * 256u * 4u);
}

TEST(DecodePngRgba, RgbGetsAnOpaqueAlphaChannel)
{
    std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60}; // 2 x 1
    auto image = decode_png_rgba(encode_png(2, 1, 3, rgb));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(DecodePngRgba, BrokenDataGivesNothing)
{
    auto good = encode_png(2, 1, 3, {1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::string text = "not a png at all";
    for (std::span<const uint8_t> bytes : {std::span<const uint8_t>(), std::span<const uint8_t>(truncated),
                                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                    text.size())})
        EXPECT_FALSE(decode_png_rgba(bytes));
}
