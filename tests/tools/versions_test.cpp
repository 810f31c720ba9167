/*
 * Tests two version parsers and the ordering of AppVersion. parse_version_numbers is lenient: it
 * collects the leading decimal number of each piece and stops at the first piece that has none.
 * parse_app_version is strict: after trimming white space it wants exactly three short ASCII
 * decimal numbers. The last check ties the built-in version text to the value the update tests
 * use.
 */
#include "tools/versions.h"

#include <gtest/gtest.h>

#include <optional>

TEST(ParseVersionNumbers, ReadsLeadingNumbersUntilAPieceHasNone)
{
    struct Case {
        const char* text;
        std::vector<uint64_t> numbers;
    };
    // A piece's leading digits count ("30.2beta" gives 30 and 2). Reading stops at the first piece
    // with no number: an empty piece ("1..2", "+1.2"), letters ("latest"), or a value above 2^64 −
    // 1, 18446744073709551615. That is why "18446744073709551616.1" gives an empty list.
    const Case cases[] = {
        {"31.1.2", {31, 1, 2}},
        {"28.0.0-rc1", {28, 0, 0}},
        {"30.2beta", {30, 2}},
        {"latest", {}},
        {"", {}},
        {"1..2", {1}},
        {"29.0.2.1-1+b1", {29, 0, 2, 1, 1}},
        {"18446744073709551615.1", {18446744073709551615ull, 1}},
        {"18446744073709551616.1", {}},
        {"2.18446744073709551616", {2}},
        {"007.8-", {7, 8}},
        {"+1.2", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_version_numbers(c.text), c.numbers) << c.text;
}

TEST(ParseVersionNumbers, FollowsTheReleaseTagExamples)
{
    struct Case {
        const char* text;
        std::vector<uint64_t> numbers;
    };
    // "30.2.3-1" gives four numbers, so a hyphen separates pieces just as a dot does. "v31.0.2"
    // gives nothing because its first piece starts with a letter.
    const Case cases[] = {
        {"31.0.2", {31, 0, 2}},
        {"32.0.0-beta1", {32, 0, 0}},
        {"30.2.3-1", {30, 2, 3, 1}},
        {"v31.0.2", {}},
        {"31..2", {31}},
        {"31.0.", {31, 0}},
        {"2rc3.4", {2, 4}},
        {"1.99999999999999999999.3", {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_version_numbers(c.text), c.numbers) << c.text;
}

TEST(ParseAppVersion, AcceptsOnlyThreeShortDecimalNumbers)
{
    struct Case {
        const char* text;
        std::optional<AppVersion> version;
    };
    // White space at either end is trimmed, including the UTF-8 no-break and ideographic spaces.
    // Each number may have up to six digits (999999 passes, 1234567 fails) and leading zeros are
    // allowed. A sign, inner space, empty part, fourth number or non-ASCII digit makes the whole
    // text fail.
    const Case cases[] = {
        {"0.8.1", AppVersion{0, 8, 1}},
        {"  0.8.1\n", AppVersion{0, 8, 1}},
        {"\xC2\xA0" "0.8.1" "\xE3\x80\x80", AppVersion{0, 8, 1}}, // no-break and ideographic spaces
        {"999999.0.0", AppVersion{999999, 0, 0}},
        {"01.02.003", AppVersion{1, 2, 3}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.+3", std::nullopt},
        {"1.2. 3", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"1234567.0.0", std::nullopt},
        {"0.0.1234567", std::nullopt},
        {"\xD9\xA1.2.3", std::nullopt}, // an Arabic-Indic digit is not an ASCII digit
        {"", std::nullopt},
        {"\xE2\x80\x8B" "1.2.3", std::nullopt}, // a zero-width space is not white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_app_version(c.text), c.version) << c.text;
}

TEST(AppVersion, OrdersByMajorThenMinorThenPatch)
{
    // The comparison is numeric per field, not textual: 0.10.0 is above 0.9.9 even though "1"
    // sorts before "9" as text.
    EXPECT_GT((AppVersion{0, 10, 0}), (AppVersion{0, 9, 9}));
    EXPECT_GT((AppVersion{1, 0, 0}), (AppVersion{0, 99, 99}));
    EXPECT_GT((AppVersion{0, 8, 2}), (AppVersion{0, 8, 1}));
    EXPECT_FALSE((AppVersion{0, 8, 1}) > (AppVersion{0, 8, 1}));
    // The compiled-in version text must parse to 0.8.1, the current version that the update tests
    // compare against.
    EXPECT_EQ(parse_app_version(APP_VERSION_TEXT), (AppVersion{0, 8, 1}));
}
