// The merged transcript of a video and the four files written beside it:
// structured JSON for programs, SRT and WebVTT subtitles for players, and a
// plain text meant to be read first. Each renderer gives the file's exact
// text (UTF-8 without byte-order mark, lines ended by a single line feed);
// the run writes them with write_file_safely.
//
//     Transcript transcript{.name = "cours", .model = "ggml-small-q5_1.bin", ...};
//     write_file_safely(paths[0], render_transcript_json(transcript));
//
// Times are milliseconds from the start of the video. Pure functions apart
// from has_transcript, which looks at the disk; any thread.
#pragma once

#include "analysis/source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TranscriptSegment {
    uint64_t start_ms = 0;
    uint64_t end_ms = 0;
    Source source = Source::Participants;
    std::string text; // trimmed

    bool operator==(const TranscriptSegment&) const = default;
};

// Fields in the order of the JSON file's keys.
struct Transcript {
    std::string name;                    // the video's file stem
    std::string language = "fr";
    std::string engine = "whisper.cpp";
    std::string model;                   // "ggml-small-q5_1.bin" or "ggml-large-v3-turbo-q5_0.bin"
    std::optional<uint64_t> duration_ms; // from FFmpeg's probe
    std::vector<uint64_t> markers_ms;    // important moments, in the session file's order
    std::vector<uint64_t> arrivals_ms;   // new speakers, same order
    std::vector<TranscriptSegment> segments;

    bool operator==(const Transcript&) const = default;
};

// "HH:MM:SS" then the separator and three digits of milliseconds
// (3,723,450 and ',' give "01:02:03,450"); hours take more digits past 99.
std::string format_timestamp(uint64_t ms, char separator);

// The clock form "HH:MM:SS" of the plain text and the guide.
std::string format_clock(uint64_t ms);

// Pretty-printed with two spaces, no final line feed, "duration_ms": null
// when unknown. Never fails: bytes that are not UTF-8 are written as U+FFFD.
std::string render_transcript_json(const Transcript& transcript);

// Numbered cues "n\nHH:MM:SS,mmm --> HH:MM:SS,mmm\nLabel : text\n\n"; a cue
// lasts at least 1 ms. An empty transcript gives an empty file.
std::string render_srt(const Transcript& transcript);

// "WEBVTT\n\n" then unnumbered cues with "." before the milliseconds.
std::string render_vtt(const Transcript& transcript);

// One line per phrase, "[HH:MM:SS] Label : text", and per marker, sorted by
// time; at one millisecond markers come first, moments before arrivals.
std::string render_transcript_txt(const Transcript& transcript);

// Whether the video already has a transcript: "<video>.json" (extension
// replaced), or the older name "<stem>.transcription.json" beside it, is a
// regular file.
bool has_transcript(const std::filesystem::path& video);
