#include "session/kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

TEST(VisioKind, WordsAndIndicesFollowTheOneList)
{
    const char* words[] = {"zoom",        "teams-nouveau", "teams-classique", "teams-navigateur",
                           "google-meet", "webex",         "discord",         "autre"};
    ASSERT_EQ(VISIO_CHOICES.size(), 8u);
    for (size_t index = 0; index < 8; ++index) {
        auto kind = VISIO_CHOICES[index].value;
        EXPECT_EQ(static_cast<size_t>(kind), index);
        EXPECT_EQ(visio_kind_word(kind), words[index]);
        EXPECT_EQ(visio_kind_from_word(words[index]), kind);
    }
    EXPECT_FALSE(visio_kind_from_word("Zoom"));
    EXPECT_FALSE(visio_kind_from_word(""));
}

TEST(VisioKind, ExactCaseSensitiveWords)
{
    const std::pair<std::string_view, std::optional<VisioKind>> cases[] = {
        {"zoom", VisioKind::Zoom},
        {"teams-nouveau", VisioKind::TeamsNouveau},
        {"teams-classique", VisioKind::TeamsClassique},
        {"teams-navigateur", VisioKind::TeamsNavigateur},
        {"google-meet", VisioKind::GoogleMeet},
        {"webex", VisioKind::Webex},
        {"discord", VisioKind::Discord},
        {"autre", VisioKind::Autre},
        {"Zoom", std::nullopt},
        {"teams", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [word, kind] : cases)
        EXPECT_EQ(visio_kind_from_word(word), kind) << word;
}
