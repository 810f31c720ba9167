#include "text/utf8.h"

#include <gtest/gtest.h>
#include <string>

TEST(Utf8, AcceptsWellFormedAndRejectsEveryIllFormedKind)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},
        {"\xc3\xa9t\xc3\xa9 \xe2\x80\xaf\xe2\x82\xac", true}, // été, narrow no-break space, euro
        {"\xf0\x9f\x8e\xa5", true},                           // U+1F3A5, four bytes
        {"\xc2\x80", true},                                   // U+0080, the first two-byte one
        {"\xed\x9f\xbf", true},                               // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},                               // U+E000, just above them
        {"\xf4\x8f\xbf\xbf", true},                           // U+10FFFF, the last one
        {"\xff", false},
        {"\x80", false},                 // continuation byte alone
        {"\xc3", false},                 // cut short
        {"\xe2\x82", false},             // cut short
        {"\xc3\x28", false},             // continuation missing
        {"\xe2\x28\xa1", false},
        {"\xc0\xaf", false},             // overlong '/'
        {"\xc1\xbf", false},             // overlong
        {"\xe0\x9f\xbf", false},         // overlong three-byte form
        {"\xf0\x8f\xbf\xbf", false},     // overlong four-byte form
        {"\xed\xa0\x80", false},         // U+D800, a surrogate
        {"\xed\xbf\xbf", false},         // U+DFFF, a surrogate
        {"\xf4\x90\x80\x80", false},     // U+110000
        {"\xf5\x80\x80\x80", false},
        {"ok\xf0\x9f\x8e", false},       // four-byte form cut at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}
