#include "theme/fonts.h"

#include <gtest/gtest.h>

// The atlas reads the program's own font bytes in place and lets go of its
// inputs once baked: a rebuild at another density, and the atlas's end, must
// neither free those bytes nor lose a glyph.
TEST(FontTable, RebuildsAtAnotherDensityFromTheProgramsBytes)
{
    ImFontAtlas atlas;
    FontTable fonts;
    fonts.build(atlas, 1.0f);
    fonts.build(atlas, 1.25f);
    EXPECT_TRUE(atlas.ConfigData.empty());
    EXPECT_FLOAT_EQ(fonts.pixels_per_point(), 1.25f);

    for (TextStyle style : {TextStyle::Heading, TextStyle::Body, TextStyle::Small, TextStyle::Monospace}) {
        ImFont* font = fonts.font(style);
        ASSERT_TRUE(font);
        EXPECT_FLOAT_EQ(font->FontSize * font->Scale, text_style_size(style));
        for (ImWchar c : {ImWchar('e'), ImWchar(0x0153), ImWchar(0x2019), ImWchar(0x20AC)}) // e œ ’ €
            EXPECT_TRUE(font->FindGlyphNoFallback(c)) << int(style) << " U+" << std::hex << c;
    }
}
