/*
 * Checks format_size and decimal_comma_text. format_size writes sizes in decimal megabytes below 1
 * 000 000 000 bytes, and from there on in gigabytes with two decimals and a comma.
 * decimal_comma_text rounds to the given number of decimals.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FormatSize, WritesWholeMegabytesThenGigabytesWithTwoDecimals)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Mo"},
        {499'999, "0 Mo"},
        {1'500'000, "2 Mo"}, // halves go to the even neighbour
        {2'500'000, "2 Mo"},
        {2'500'001, "3 Mo"},
        {847'800'000, "848 Mo"},
        {999'999'999, "1000 Mo"},
        {1'000'000'000, "1,00 Go"},
        {1'234'567'890, "1,23 Go"},
        {1'972'800'000, "1,97 Go"},
        {12'345'678'901, "12,35 Go"},
        {std::numeric_limits<uint64_t>::max(), "18446744073,71 Go"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(DecimalCommaText, RoundsToTheGivenDecimals)
{
    EXPECT_EQ(decimal_comma_text(2.5, 1), "2,5");
    EXPECT_EQ(decimal_comma_text(2.96, 1), "3,0");
    EXPECT_EQ(decimal_comma_text(3.0, 0), "3");
    // 1e300 has 301 digits before the comma; with the comma and two decimals that makes 304
    // characters.
    EXPECT_EQ(decimal_comma_text(1e300, 2).size(), 304u); // no buffer is too short
}
