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

TEST(Utf8, LossyDecodingReplacesEachIllFormedSequenceOnce)
{
    const std::string R = "\xef\xbf\xbd"; // U+FFFD
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"d\xc3\xa9j\xc3\xa0", "d\xc3\xa9j\xc3\xa0"}, // valid text comes out unchanged
        {"\xc3", R},                                // a lone lead byte, as whisper-cli can write one
        {"caf\xe9 cr\xe8me", "caf" + R + " cr" + R + "me"}, // Latin-1 bytes
        {"\xe2\x82", R},                            // a cut three-byte form is one replacement
        {"\xe2\x82x", R + "x"},
        {"\xc3(", R + "("},                         // the byte after a broken lead is kept
        {"\xed\xa0\x80", R + R + R},                // a surrogate: its bytes never began a valid form
        {"\xf0\x9f\x8e", R},
        {"\xff\xfe", R + R},
        {"a\xf0\x9f\x8e\xa5" "b\x80", "a\xf0\x9f\x8e\xa5" "b" + R},
    };
    for (const Case& c : cases) {
        std::string text = decode_utf8_lossy(c.bytes);
        EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
        EXPECT_TRUE(is_valid_utf8(text));
    }
}
