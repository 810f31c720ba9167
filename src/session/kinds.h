// The choices a session is recorded with: the meeting software, the
// recording quality and the speech model that transcribes it. Each has one
// table whose rows give, in the order the window offers them, the value, its
// stored word (settings and session files), its French label and the note
// shown beside it; every list, combo and stored word goes through that table.
//
//     for (const Choice<Quality>& row : QUALITY_CHOICES) offer(row.label);
//     Quality quality = quality_from_word(config_word);   // "standard" for an unknown word
//     std::string_view word = choice_of(quality).word;    // "haute"
//
// Adding a choice is a value and a row; the window's one control for that
// choice then offers it. A quality also has its row in QUALITY_VIDEO (what
// OBS records; the build checks it is there), a speech model its file in
// ServiceAddresses's speech models (tools/http.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class VisioKind : uint8_t {
    Zoom = 0,
    TeamsNouveau = 1,
    TeamsClassique = 2,
    TeamsNavigateur = 3,
    GoogleMeet = 4,
    Webex = 5,
    Discord = 6,
    Autre = 7,
};

// What each quality records: QUALITY_VIDEO.
enum class Quality : uint8_t {
    Economique = 0,
    Standard = 1,
    Haute = 2,
};

// The whisper model that transcribes: see tools/catalogue.h for its files.
enum class SpeechModel : uint8_t {
    Precis, // the larger model
    Rapide, // the smaller one
};

template <class Value>
struct Choice {
    Value value;
    std::string_view word;  // stored; exact and lower case
    std::string_view label; // what the window shows
    std::string_view note;  // shown beside the choice; empty when there is none
};

inline constexpr std::string_view UNTRIED_SOUND_NOTE =
    "Tout le son de l'ordinateur sera enregistré, notifications comprises. Activez « Ne pas déranger » dans "
    "Windows. (Cette configuration n'a pas encore été essayée.)";

inline constexpr std::array<Choice<VisioKind>, 8> VISIO_CHOICES{{
    {VisioKind::Zoom, "zoom", "Zoom",
     "Le son de Zoom est enregistré seul, sans les notifications de l'ordinateur."},
    {VisioKind::TeamsNouveau, "teams-nouveau", "Teams (nouvelle version)",
     "Avec la nouvelle version de Teams, le son ne peut pas être isolé : tout le son de l'ordinateur sera "
     "enregistré, notifications comprises. Activez « Ne pas déranger » dans Windows."},
    {VisioKind::TeamsClassique, "teams-classique", "Teams (version classique)", UNTRIED_SOUND_NOTE},
    {VisioKind::TeamsNavigateur, "teams-navigateur", "Teams dans le navigateur", UNTRIED_SOUND_NOTE},
    {VisioKind::GoogleMeet, "google-meet", "Google Meet", UNTRIED_SOUND_NOTE},
    {VisioKind::Webex, "webex", "Webex", UNTRIED_SOUND_NOTE},
    {VisioKind::Discord, "discord", "Discord", UNTRIED_SOUND_NOTE},
    {VisioKind::Autre, "autre", "Autre", UNTRIED_SOUND_NOTE},
}};

// The size per hour follows each label on screen (recorder/readiness.h).
inline constexpr std::array<Choice<Quality>, 3> QUALITY_CHOICES{{
    {Quality::Economique, "economique", "Économique", ""},
    {Quality::Standard, "standard", "Standard", ""},
    {Quality::Haute, "haute", "Haute qualité", ""},
}};

// What OBS records at a quality: the output size and frame rate of the
// video and its bitrate, beside the sound tracks every quality records.
struct QualityVideo {
    Quality quality;
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t video_kbps;
};

inline constexpr std::array<QualityVideo, 3> QUALITY_VIDEO{{
    {Quality::Economique, 1280, 720, 15, 1500},
    {Quality::Standard, 1920, 1080, 30, 4000},
    {Quality::Haute, 1920, 1080, 30, 8000},
}};

// The sound of a recording: the computer's sound, the microphone and the
// meeting, each on its own track at this bitrate, whatever the quality.
inline constexpr uint32_t AUDIO_TRACK_COUNT = 3;
inline constexpr uint32_t AUDIO_TRACK_KBPS = 128;

inline constexpr std::array<Choice<SpeechModel>, 2> SPEECH_MODEL_CHOICES{{
    {SpeechModel::Rapide, "rapide", "Légère", "plus rapide, quelques erreurs"},
    {SpeechModel::Precis, "precis", "Précise", "meilleure qualité, plus lente"},
}};

// Every quality offered has exactly one video row.
constexpr bool every_quality_has_its_video()
{
    for (const Choice<Quality>& choice : QUALITY_CHOICES) {
        size_t rows = 0;
        for (const QualityVideo& video : QUALITY_VIDEO)
            rows += video.quality == choice.value ? 1 : 0;
        if (rows != 1)
            return false;
    }
    return QUALITY_VIDEO.size() == QUALITY_CHOICES.size();
}
static_assert(every_quality_has_its_video());

// The value of a stored word (exact, lower case) in a table, or nothing.
template <class Value, size_t N>
constexpr std::optional<Value> value_of_word(const std::array<Choice<Value>, N>& table, std::string_view word)
{
    for (const Choice<Value>& row : table)
        if (row.word == word)
            return row.value;
    return std::nullopt;
}

// A value's row.
const Choice<VisioKind>& choice_of(VisioKind kind);
const QualityVideo& video_of(Quality quality);
const Choice<Quality>& choice_of(Quality quality);
const Choice<SpeechModel>& choice_of(SpeechModel model);

std::string_view visio_kind_word(VisioKind kind);
std::string_view quality_word(Quality quality);
std::string_view speech_model_word(SpeechModel model);

// The kind of a stored word (exact, lower case), or nothing.
std::optional<VisioKind> visio_kind_from_word(std::string_view word);
// Stored words read leniently: any other text (capitals included) gives
// the default, standard quality and the precise model.
Quality quality_from_word(std::string_view word);
SpeechModel speech_model_from_word(std::string_view word);
