/*
 * Finds a value's row in the choice tables of session/kinds.h and turns values into stored words
 * and back, by linear scans of those small constant tables.
 */
#include "session/kinds.h"

namespace {

template <class Value, size_t N>
const Choice<Value>& row_of(const std::array<Choice<Value>, N>& table, Value value)
{
    for (const Choice<Value>& row : table)
        if (row.value == value)
            return row;
    // A value outside the enumerators, such as a byte cast to the enum, gets the first row.
    return table.front(); // every value has its row
}

} // namespace

const Choice<VisioKind>& choice_of(VisioKind kind)
{
    return row_of(VISIO_CHOICES, kind);
}

const Choice<Quality>& choice_of(Quality quality)
{
    return row_of(QUALITY_CHOICES, quality);
}

const QualityVideo& video_of(Quality quality)
{
    for (const QualityVideo& video : QUALITY_VIDEO)
        if (video.quality == quality)
            return video;
    return QUALITY_VIDEO.front(); // every quality has its row
}

const Choice<SpeechModel>& choice_of(SpeechModel model)
{
    return row_of(SPEECH_MODEL_CHOICES, model);
}

std::string_view visio_kind_word(VisioKind kind)
{
    return choice_of(kind).word;
}

std::string_view quality_word(Quality quality)
{
    return choice_of(quality).word;
}

std::string_view speech_model_word(SpeechModel model)
{
    return choice_of(model).word;
}

std::optional<VisioKind> visio_kind_from_word(std::string_view word)
{
    return value_of_word(VISIO_CHOICES, word);
}

Quality quality_from_word(std::string_view word)
{
    return value_of_word(QUALITY_CHOICES, word).value_or(Quality::Standard);
}

SpeechModel speech_model_from_word(std::string_view word)
{
    // An unknown word gives Precis, which is not the table's first row (Rapide is), so the default
    // comes from value_or and not from the table's order.
    return value_of_word(SPEECH_MODEL_CHOICES, word).value_or(SpeechModel::Precis);
}
