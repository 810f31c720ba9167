// whisper-cli's JSON result, as the transcription reads it back: of the
// whole file only the list of segments, and of each segment its start and
// end times and its text. Every other key, at any level, is skipped.
//
//     auto result = read_whisper_json(file_content);
//     if (!result)
//         return std::unexpected("Lecture du résultat de whisper : " + result.error());
//     for (const WhisperSegment& segment : result->transcription) ...
//
// Texts and times are returned exactly as the file has them (leading spaces,
// negative times, from after to). A failure is the English text of
// records/json_reader.h; callers put their French sentence in front.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// A phrase's place in the chunk, in milliseconds from the start of the audio
// file given to whisper-cli.
struct Offsets {
    int64_t from = 0;
    int64_t to = 0;

    bool operator==(const Offsets&) const = default;
};

// One recognised phrase.
struct WhisperSegment {
    Offsets offsets;
    std::string text; // empty when the file has no "text"

    bool operator==(const WhisperSegment&) const = default;
};

// The whole file.
struct WhisperJson {
    std::vector<WhisperSegment> transcription; // in the file's order; empty when the key is absent

    bool operator==(const WhisperJson&) const = default;
};

// The whole content of whisper-cli's JSON file; only white space may follow
// the record.
[[nodiscard]] std::expected<WhisperJson, std::string> read_whisper_json(std::string_view text);

// The same record, except that a file without "transcription" fails
// ("missing field `transcription`"): the transcription takes such a file for
// a broken result and produces it again.
[[nodiscard]] std::expected<WhisperJson, std::string> read_whisper_transcription(std::string_view text);

// The value of "transcription": a JSON array of segments.
[[nodiscard]] std::expected<std::vector<WhisperSegment>, std::string> deserialize_whisper_segment(
    std::string_view text);

// The value of "offsets".
[[nodiscard]] std::expected<Offsets, std::string> deserialize_offsets(std::string_view text);
