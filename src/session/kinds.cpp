#include "session/kinds.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<VisioKind, std::string_view>, 8> visio_words{{
    {VisioKind::Zoom, "zoom"},
    {VisioKind::TeamsNouveau, "teams-nouveau"},
    {VisioKind::TeamsClassique, "teams-classique"},
    {VisioKind::TeamsNavigateur, "teams-navigateur"},
    {VisioKind::GoogleMeet, "google-meet"},
    {VisioKind::Webex, "webex"},
    {VisioKind::Discord, "discord"},
    {VisioKind::Autre, "autre"},
}};

} // namespace

std::string_view visio_kind_word(VisioKind kind)
{
    for (const auto& [k, word] : visio_words)
        if (k == kind)
            return word;
    return {};
}

std::optional<VisioKind> visio_kind_from_word(std::string_view word)
{
    for (const auto& [kind, w] : visio_words)
        if (w == word)
            return kind;
    return std::nullopt;
}

std::optional<VisioKind> visio_kind_from_index(size_t index)
{
    if (index >= visio_words.size())
        return std::nullopt;
    return visio_words[index].first;
}
