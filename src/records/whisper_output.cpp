/*
 * Declares the field tables of whisper-cli's result, and each function hands a complete buffer and
 * its table to read_json. Two record tables share one segment list and differ only in whether
 * transcription may be missing.
 */
#include "records/whisper_output.h"

#include "records/json_reader.h"

namespace {

// Both times are required signed integers: {"from":0,"to":1500} reads as 0 and 1500, and a missing
// to fails.
const JsonRecordType<Offsets> offsets_type{
    "Offsets",
    {
        json_field<&Offsets::from>("from", json_i64, Presence::Required),
        json_field<&Offsets::to>("to", json_i64, Presence::Required),
    }};

const JsonRecordType<WhisperSegment> segment_type{
    "WhisperSegment",
    {
        json_field<&WhisperSegment::offsets>("offsets", offsets_type, Presence::Required),
        json_field<&WhisperSegment::text>("text", json_text, Presence::Defaulted),
    }};

const JsonListType<WhisperSegment> segment_list_type{segment_type};

const JsonRecordType<WhisperJson> whisper_json_type{
    "WhisperJson",
    {
        json_field<&WhisperJson::transcription>("transcription", segment_list_type, Presence::Defaulted),
    }};

// Same table with transcription required: {} reads as an empty list through whisper_json_type but
// fails here with missing field `transcription`.
const JsonRecordType<WhisperJson> whisper_transcription_type{
    "WhisperJson",
    {
        json_field<&WhisperJson::transcription>("transcription", segment_list_type, Presence::Required),
    }};

} // namespace

std::expected<WhisperJson, std::string> read_whisper_json(std::string_view text)
{
    return read_json(text, whisper_json_type);
}

std::expected<WhisperJson, std::string> read_whisper_transcription(std::string_view text)
{
    return read_json(text, whisper_transcription_type);
}

std::expected<std::vector<WhisperSegment>, std::string> deserialize_whisper_segment(std::string_view text)
{
    return read_json(text, segment_list_type);
}

std::expected<Offsets, std::string> deserialize_offsets(std::string_view text)
{
    return read_json(text, offsets_type);
}
