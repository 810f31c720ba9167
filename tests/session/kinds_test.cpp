#include "session/kinds.h"

#include <gtest/gtest.h>

TEST(VisioKind, WordsAndIndicesFollowTheOneList)
{
    const char* words[] = {"zoom",        "teams-nouveau", "teams-classique", "teams-navigateur",
                           "google-meet", "webex",         "discord",         "autre"};
    for (size_t index = 0; index < 8; ++index) {
        auto kind = visio_kind_from_index(index);
        ASSERT_TRUE(kind);
        EXPECT_EQ(static_cast<size_t>(*kind), index);
        EXPECT_EQ(visio_kind_word(*kind), words[index]);
        EXPECT_EQ(visio_kind_from_word(words[index]), kind);
    }
    EXPECT_FALSE(visio_kind_from_index(8));
    EXPECT_FALSE(visio_kind_from_word("Zoom"));
    EXPECT_FALSE(visio_kind_from_word(""));
}
