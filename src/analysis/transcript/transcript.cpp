/*
 * Renders a Transcript as the exact text of its JSON, SRT, WebVTT and plain-text files, and looks
 * for an existing transcript beside a video. Small appenders write zero-padded clocks and
 * millisecond timestamps straight into the output string. append_cue joins two timestamps, the
 * source label and the trimmed text into the cue that render_srt and render_vtt share; the two
 * differ only in the millisecond separator. Each renderer reserves an estimated size first, then
 * appends in one pass.
 */
#include "analysis/transcript/transcript.h"

#include "files/file_presence.h"
#include "session/video_files.h"
#include "text/unicode_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Pads on the left with zeros up to width but never cuts: 7 at width 3 gives "007", and 1234 at
// width 3 stays "1234".
void append_padded(std::string& out, uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

void append_clock(std::string& out, uint64_t ms)
{
    // Hours are not wrapped, so past 99 they take more digits. For 3,723,450 ms: 3,723,450 /
    // 3,600,000 = 1 hour; 3,723 s % 3,600 = 123, and / 60 = 2 minutes; 3,723 % 60 = 3 seconds; the
    // result is "01:02:03".
    append_padded(out, ms / 3'600'000, 2);
    out += ':';
    append_padded(out, (ms / 1000 % 3600) / 60, 2);
    out += ':';
    append_padded(out, ms / 1000 % 60, 2);
}

void append_timestamp(std::string& out, uint64_t ms, char separator)
{
    append_clock(out, ms);
    out += separator;
    append_padded(out, ms % 1000, 3);
}

// A cue lasts at least one millisecond, so players never see it end before
// it starts.
uint64_t cue_end(const TranscriptSegment& segment)
{
    // An end at or before the start becomes start + 1: start 5,000 with end 4,000 or 5,000 gives
    // 5,001, while a later end is kept.
    return std::max(segment.end_ms, segment.start_ms + 1);
}

void append_cue(std::string& out, const TranscriptSegment& segment, char separator)
{
    append_timestamp(out, segment.start_ms, separator);
    out += " --> ";
    append_timestamp(out, cue_end(segment), separator);
    out += '\n';
    out += source_label(segment.source);
    out += " : ";
    out += trim_white_space(segment.text);
    out += "\n\n";
}

} // namespace

std::string format_timestamp(uint64_t ms, char separator)
{
    std::string text;
    append_timestamp(text, ms, separator);
    return text;
}

std::string format_clock(uint64_t ms)
{
    std::string text;
    append_clock(text, ms);
    return text;
}

std::string render_transcript_json(const Transcript& transcript)
{
    // Written member by member in the pretty-printed layout, so that no
    // document tree of the whole transcript is built; nlohmann-json escapes
    // every text.
    try {
        std::string out;
        size_t text_bytes = 0;
        for (const TranscriptSegment& segment : transcript.segments)
            text_bytes += segment.text.size();
        // Only a capacity estimate: texts counted twice to allow for escapes, 128 bytes per
        // segment for its keys and times, and 32 per marker or arrival. The string still grows
        // past it.
        out.reserve(256 + text_bytes * 2 + transcript.segments.size() * 128
                    + (transcript.markers_ms.size() + transcript.arrivals_ms.size()) * 32);
        auto append_text = [&](std::string_view text) {
            // Indent -1 writes one compact quoted string, and the replace handler turns bytes that
            // are not UTF-8 into U+FFFD instead of throwing.
            out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        };
        auto append_times = [&](std::string_view key, const std::vector<uint64_t>& times) {
            out += "  \"";
            out += key;
            out += "\": [";
            for (size_t i = 0; i < times.size(); ++i) {
                out += i == 0 ? "\n    " : ",\n    ";
                out += std::to_string(times[i]);
            }
            // An empty list stays "[]" on one line; otherwise each time sits on its own line and
            // the bracket closes on a new one. The trailing comma is right because "segments"
            // always follows.
            out += times.empty() ? "],\n" : "\n  ],\n";
        };
        out += "{\n  \"name\": ";
        append_text(transcript.name);
        out += ",\n  \"language\": ";
        append_text(transcript.language);
        out += ",\n  \"engine\": ";
        append_text(transcript.engine);
        out += ",\n  \"model\": ";
        append_text(transcript.model);
        out += ",\n  \"duration_ms\": ";
        out += transcript.duration_ms ? std::to_string(*transcript.duration_ms) : "null";
        out += ",\n";
        append_times("markers_ms", transcript.markers_ms);
        append_times("arrivals_ms", transcript.arrivals_ms);
        out += "  \"segments\": [";
        for (size_t i = 0; i < transcript.segments.size(); ++i) {
            const TranscriptSegment& segment = transcript.segments[i];
            // The first segment opens without a comma and each later one with ",\n", so the array
            // never ends with a comma.
            out += i == 0 ? "\n    {\n      \"start_ms\": " : ",\n    {\n      \"start_ms\": ";
            out += std::to_string(segment.start_ms);
            out += ",\n      \"end_ms\": ";
            out += std::to_string(segment.end_ms);
            out += ",\n      \"source\": \"";
            out += source_word(segment.source);
            out += "\",\n      \"text\": ";
            append_text(segment.text);
            out += "\n    }";
        }
        out += transcript.segments.empty() ? "]\n}" : "\n  ]\n}";
        return out;
    } catch (const std::exception&) {
        // Any exception while building, such as an allocation failure, gives the empty object
        // instead of reaching the caller.
        return "{}";
    }
}

namespace {

// Room for the cues of a transcript: its texts and about 80 bytes of times
// and labels per cue.
size_t cue_bytes(const Transcript& transcript)
{
    size_t bytes = 16;
    for (const TranscriptSegment& segment : transcript.segments)
        bytes += segment.text.size() + 80;
    return bytes;
}

} // namespace

std::string render_srt(const Transcript& transcript)
{
    std::string text;
    text.reserve(cue_bytes(transcript));
    size_t number = 0;
    for (const TranscriptSegment& segment : transcript.segments) {
        // Cues are numbered from 1.
        text += std::to_string(++number);
        text += '\n';
        append_cue(text, segment, ',');
    }
    return text;
}

std::string render_vtt(const Transcript& transcript)
{
    std::string text;
    text.reserve(cue_bytes(transcript));
    text += "WEBVTT\n\n";
    for (const TranscriptSegment& segment : transcript.segments)
        append_cue(text, segment, '.');
    return text;
}

std::string render_transcript_txt(const Transcript& transcript)
{
    enum class Kind { Marker, Phrase }; // markers sort first
    struct Entry {
        uint64_t ms;
        Kind kind;
        const TranscriptSegment* segment; // phrases only
        std::string_view marker_text;     // markers only
    };
    std::vector<Entry> entries;
    entries.reserve(transcript.segments.size() + transcript.markers_ms.size() + transcript.arrivals_ms.size());
    for (const TranscriptSegment& segment : transcript.segments)
        entries.push_back({segment.start_ms, Kind::Phrase, &segment, {}});
    for (uint64_t ms : transcript.markers_ms)
        entries.push_back({ms, Kind::Marker, nullptr, "--- Moment important ---"});
    for (uint64_t ms : transcript.arrivals_ms)
        entries.push_back({ms, Kind::Marker, nullptr, "--- Nouvel intervenant ---"});
    // Moments are pushed before arrivals. The stable sort keeps that order among markers at the
    // same time, and Marker sorting below Phrase puts both before phrases. Phrases sharing a start
    // keep their transcript order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ms != b.ms)
            return a.ms < b.ms;
        return a.kind < b.kind;
    });

    std::string text;
    // Room for the phrase lines plus about 32 bytes per entry for the bracketed clock and the
    // marker texts.
    text.reserve(cue_bytes(transcript) + entries.size() * 32);
    for (const Entry& entry : entries) {
        text += '[';
        append_clock(text, entry.ms);
        text += "] ";
        if (entry.kind == Kind::Marker) {
            text += entry.marker_text;
        } else {
            text += source_label(entry.segment->source);
            text += " : ";
            text += trim_white_space(entry.segment->text);
        }
        text += '\n';
    }
    return text;
}

bool has_transcript(const fs::path& video)
{
    const VideoFiles files = video_files(video);
    if (is_existing_regular_file(files.transcript_json))
        return true;
    // The older name is tried only when the stem from video_files is not empty.
    return !files.stem.empty() && is_existing_regular_file(files.other_transcript_json);
}
