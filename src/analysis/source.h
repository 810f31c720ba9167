// The two speakers of a transcription and how a run plans them.
//
// Moi is the user's own microphone track, Participants the meeting sound.
// Each is stored as its word ("moi", "participants"), which also names its
// files in the working folder ("moi.wav", "participants.part0003.json"),
// and shown as its label ("Moi", "Participants"). Moi sorts first when two
// phrases start at the same millisecond.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class Source : uint8_t {
    Moi = 0,          // "moi", shown "Moi"
    Participants = 1, // "participants", shown "Participants"
};

std::string_view source_word(Source source);
std::string_view source_label(Source source);

// The source of a stored word (exact), or nothing.
std::optional<Source> source_from_word(std::string_view word);

// The audio filter of Moi's extraction: a high-pass at 80 Hz, then FFmpeg's
// dynamic normaliser, so that a quiet microphone is heard as well as the
// meeting sound.
inline constexpr std::string_view moi_audio_filter = "highpass=f=80,dynaudnorm=f=150:g=15:p=0.9";

// One planned source of a run.
struct SourceSpec {
    std::optional<unsigned> track; // 0-based index among the audio streams; absent: the source is skipped
    Source source = Source::Participants;
    std::optional<std::string> filter; // FFmpeg audio filter of its extraction

    bool operator==(const SourceSpec&) const = default;
};
