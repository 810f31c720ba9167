#include "session/kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

TEST(VisioKind, WordsAndIndicesFollowTheOneList)
{
    // The rows in the window's order, each value its own index; then words
    // that name no kind (the words are exact and case-sensitive).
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
    ASSERT_EQ(VISIO_CHOICES.size(), 8u);
    for (size_t index = 0; index < std::size(cases); ++index) {
        const auto& [word, kind] = cases[index];
        EXPECT_EQ(visio_kind_from_word(word), kind) << word;
        if (!kind)
            continue;
        EXPECT_EQ(VISIO_CHOICES[index].value, *kind) << word;
        EXPECT_EQ(static_cast<size_t>(*kind), index) << word;
        EXPECT_EQ(visio_kind_word(*kind), word);
    }
}
