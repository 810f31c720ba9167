/*
 * Maps each Source to its stored word and its shown label through one table, and maps a word back
 * to its Source.
 */
#include "analysis/source.h"

#include <array>

namespace {

struct SourceNames {
    Source source;
    std::string_view word;
    std::string_view label;
};

constexpr std::array<SourceNames, 2> source_names{{
    {Source::Moi, "moi", "Moi"},
    {Source::Participants, "participants", "Participants"},
}};

} // namespace

std::string_view source_word(Source source)
{
    for (const SourceNames& names : source_names)
        if (names.source == source)
            return names.word;
    // Empty for a value outside the table, such as a Source cast from another number.
    return {};
}

std::string_view source_label(Source source)
{
    for (const SourceNames& names : source_names)
        if (names.source == source)
            return names.label;
    return {};
}

std::optional<Source> source_from_word(std::string_view word)
{
    // The match is exact and case-sensitive: "Moi" is not read as a word.
    for (const SourceNames& names : source_names)
        if (names.word == word)
            return names.source;
    return std::nullopt;
}
