/*
 * Tests UTF-8 text helpers: trimming every kind of Unicode white space at both ends, and full
 * lower-casing that may lengthen the text. It also covers the alphanumeric class of single code
 * points, counting and cutting by scalar values, and replacing malformed bytes with U+FFFD.
 */
#include "text/unicode_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Unicode, TrimsWhiteSpaceOfEveryKind)
{
    const std::pair<std::string, std::string> cases[] = {
        {"  Bonjour  ", "Bonjour"},
        {"\u00A0\u2003\t\r\nà\u202F", "à"},
        {"\u3000 a b \u0085", "a b"},
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // a zero-width space is not white space
        {" \xC3 ", "\xC3"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(Unicode, LowerCasesFully)
{
    EXPECT_EQ(lower_case("ÉTÉ À L'ÉCOLE"), "été à l'école");
    // İ lower-cases to i followed by a combining dot above, three bytes from two.
    EXPECT_EQ(lower_case("İ"), "i\u0307"); // grows by one byte
    // Each capital sigma at a word's end, before the space and before the full stop, becomes the
    // final form ς (U+03C2).
    EXPECT_EQ(lower_case("ΟΔΟΣ ΟΔΟΣ."), "\u03BF\u03B4\u03BF\u03C2 \u03BF\u03B4\u03BF\u03C2.");
    EXPECT_EQ(lower_case("ABC-xyz"), "abc-xyz");
    // Ⱥ (2 bytes) lower-cases to ⱥ (3 bytes): the text grows by one byte each time.
    std::string growing, grown;
    for (int i = 0; i < 40; ++i) {
        growing += "\u023Aa";
        grown += "\u2C65a";
    }
    EXPECT_EQ(lower_case(growing + "ABC"), grown + "abc");
    // 3000 ASCII bytes before a two-byte letter check that a long text is converted in full.
    const std::string long_upper(3000, 'A');
    EXPECT_EQ(lower_case(long_upper + "É"), std::string(3000, 'a') + "é");
}

TEST(Unicode, AlphanumericClasses)
{
    const std::pair<char32_t, bool> cases[] = {
        {U'a', true},  {U'Z', true},  {U'7', true},  {U'é', true}, {U'ß', true},  {U'²', true},
        {U'Ⅻ', true},  {U'٣', true},  {U'中', true}, {U'\'', false}, {U'’', false}, {U'-', false},
        {U'_', false}, {U'♪', false}, {U' ', false}, {U'…', false},
    };
    for (auto [c, expected] : cases)
        EXPECT_EQ(is_alphanumeric(c), expected) << static_cast<uint32_t>(c);
}

TEST(Unicode, CountsAndCutsScalarValues)
{
    EXPECT_EQ(count_scalar_values("été 🎥"), 5u);
    // The emoji is one scalar value of four bytes, so five values end just after it and drop the
    // "!".
    EXPECT_EQ(first_scalar_values("été 🎥!", 5), "été 🎥");
    EXPECT_EQ(first_scalar_values("été", 10), "été");
    EXPECT_EQ(first_scalar_values("été", 0), "");
}

TEST(Unicode, ReplacesMalformedSequences)
{
    EXPECT_EQ(valid_utf8_lossy("café"), "café");
    EXPECT_EQ(valid_utf8_lossy("\xC3"), "\uFFFD");
    EXPECT_EQ(valid_utf8_lossy("a\xE9t\xE9"), "a\uFFFDt\uFFFD");
    // The embedded NUL is valid and kept, while the three bytes that follow each become one
    // U+FFFD.
    EXPECT_EQ(valid_utf8_lossy(std::string("\0\xED\xA0\x80", 4)), std::string("\0", 1) + "\uFFFD\uFFFD\uFFFD");
}

} // namespace
