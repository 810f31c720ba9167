#include "platform/random.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

TEST(Random, FillsLargeBuffersWithFreshBytes)
{
    // More than one getrandom call may serve a buffer this size.
    std::vector<std::byte> first(1 << 22), second(1 << 22);
    ASSERT_TRUE(fill_random_bytes(first));
    ASSERT_TRUE(fill_random_bytes(second));
    EXPECT_NE(first, second);
    // A tail left unfilled would stay zero.
    auto zeros = std::count(first.end() - 4096, first.end(), std::byte{0});
    EXPECT_LT(zeros, 64);
    EXPECT_TRUE(fill_random_bytes({}));
}
