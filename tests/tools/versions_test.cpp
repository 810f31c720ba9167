#include "tools/versions.h"

#include <gtest/gtest.h>

TEST(ParseVersionNumbers, ReadsLeadingNumbersUntilAPieceHasNone)
{
    struct Case {
        const char* text;
        std::vector<uint64_t> numbers;
    };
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
