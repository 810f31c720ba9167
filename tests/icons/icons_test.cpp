/*
 * Checks the icon table, which links each Icon value to a numeric id, a name and an SVG body. It
 * also checks icon_svg, which wraps a body in an SVG document with a chosen stroke colour and
 * width and caches the result under a URI built from them.
 */
#include "icons/icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// ICON_TABLE, indexed by the enum's position, gives the id, and that id indexes icon_names();
// icon_id_by_name finds the same id back and gives nothing for an unknown name.
TEST(IconTable, EachDrawnIconNumberResolvesToItsName)
{
    const std::pair<Icon, std::string_view> cases[] = {
        {Icon::House, "house"},
        {Icon::Video, "video"},
        {Icon::FileText, "file-text"},
        {Icon::Folder, "folder"},
        {Icon::Settings, "settings"},
        {Icon::Flag, "flag"},
        {Icon::CircleStop, "circle-stop"},
        {Icon::ListVideo, "list-video"},
        {Icon::Download, "download"},
        {Icon::UserPlus, "user-plus"},
    };
    for (const auto& [icon, name] : cases) {
        const uint16_t id = icon_id(icon);
        EXPECT_EQ(icon_names()[id], name);
        EXPECT_EQ(ICON_TABLE[static_cast<size_t>(icon)], id);
        EXPECT_EQ(icon_id_by_name(name), id);
    }
    EXPECT_FALSE(icon_id_by_name("no-such-icon"));
}

TEST(IconTable, NamesAreSortedByBytesAndUniqueAndBodiesAreDrawings)
{
    auto names = icon_names();
    // adjacent_find with greater_equal finds any neighbouring pair where the first is not strictly
    // less than the second, so finding none proves the names are sorted and have no duplicates.
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end());
    ASSERT_EQ(icon_bodies().size(), names.size());
    for (std::string_view body : icon_bodies()) {
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.front(), '<');
        // Bodies carry no stroke of their own, since the wrapping svg element sets it once for the
        // whole drawing.
        EXPECT_EQ(body.find("stroke="), std::string_view::npos) << body;
        EXPECT_EQ(body.find("\n "), body.find("\n  ")) << "elements are separated by a line feed and two spaces";
    }
}

TEST(IconSvg, HouseInTheDarkAccentIsTheExactDocumentAndUri)
{
    // The URI holds the colour as eight hex digits including alpha, and the width as the float's
    // bits: 1.75 is 0x3FE00000. The requested size of 22 appears in neither the URI nor the
    // document, which declares 24 by 24.
    IconDocument doc = icon_svg({Rgba8{0xE2, 0xAF, 0x42, 0xFF}, 22, 1.75f, icon_id(Icon::House)});
    EXPECT_EQ(doc.uri, "bytes://lucide/house.c=e2af42ff.sw=3fe00000.svg");
    EXPECT_EQ(*doc.bytes,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
              "fill=\"none\" stroke=\"#e2af42\" stroke-width=\"1.75\" stroke-linecap=\"round\" "
              "stroke-linejoin=\"round\">"
              "<path d=\"M15 21v-8a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v8\" />\n  "
              "<path d=\"M3 10a2 2 0 0 1 .709-1.528l7-6a2 2 0 0 1 2.582 0l7 6A2 2 0 0 1 21 10v9a2 2 0 0 1-2 2H5a2 "
              "2 0 0 1-2-2z\" /></svg>");
}

TEST(IconSvg, ColourAndWidthTexts)
{
    struct Case {
        std::optional<Rgba8> colour;
        float width;
        std::string stroke;
        std::string stroke_width;
        std::string uri_colour;
    };
    // No colour gives opaque white. A partial alpha switches to rgba() with alpha over 255 to four
    // places, so 128 gives 0.5020. Widths print with at most three decimals and no trailing zeros,
    // so 2.0 gives 2 and 1.2345 gives 1.235.
    const Case cases[] = {
        {std::nullopt, 1.75f, "#ffffff", "1.75", "ffffffff"},
        {Rgba8{0x40, 0x20, 0x10, 128}, 1.75f, "rgba(64,32,16,0.5020)", "1.75", "40201080"},
        {Rgba8{0x12, 0x60, 0xC4, 0xFF}, 2.0f, "#1260c4", "2", "1260c4ff"},
        {Rgba8{0x12, 0x60, 0xC4, 0xFF}, 1.2345f, "#1260c4", "1.235", "1260c4ff"},
    };
    for (const Case& c : cases) {
        IconDocument doc = icon_svg({c.colour, 24, c.width, icon_id(Icon::Flag)});
        EXPECT_NE(doc.bytes->find("stroke=\"" + c.stroke + "\" stroke-width=\"" + c.stroke_width + "\""),
                  std::string::npos)
            << *doc.bytes;
        EXPECT_NE(doc.uri.find(".c=" + c.uri_colour + ".sw="), std::string::npos) << doc.uri;
    }
}

TEST(IconSvg, SameKeySharesOneDocumentUnlessTheCacheIsPoisoned)
{
    const IconRequest request{Rgba8{1, 2, 3, 255}, 24, 1.75f, icon_id(Icon::Video)};
    IconDocument first = icon_svg(request);
    IconDocument second = icon_svg(request);
    EXPECT_EQ(first.bytes.get(), second.bytes.get());
    EXPECT_EQ(first.uri, second.uri);
    IconRequest other_width = request;
    // One float step above 1.75 is a different cache key, because the URI carries the width's
    // exact bits.
    other_width.stroke_width = 1.7500001f;
    EXPECT_NE(icon_svg(other_width).uri, first.uri);

    // While poisoned, every call builds a fresh document with the same text and URI instead of
    // sharing a cached one.
    set_icon_cache_poisoned_for_test(true);
    IconDocument poisoned = icon_svg(request);
    IconDocument poisoned_again = icon_svg(request);
    set_icon_cache_poisoned_for_test(false);
    EXPECT_EQ(*poisoned.bytes, *first.bytes);
    EXPECT_EQ(poisoned.uri, first.uri);
    EXPECT_NE(poisoned.bytes.get(), poisoned_again.bytes.get()) << "nothing read from a poisoned cache";
}
