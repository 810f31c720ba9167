#include "analysis/transcript/transcript.h"

#include "session/listing.h"
#include "text/unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void append_padded(std::string& out, uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

void append_clock(std::string& out, uint64_t ms)
{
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

bool is_regular_file_quietly(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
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
    try {
        nlohmann::ordered_json segments = nlohmann::ordered_json::array();
        for (const TranscriptSegment& segment : transcript.segments) {
            nlohmann::ordered_json item;
            item["start_ms"] = segment.start_ms;
            item["end_ms"] = segment.end_ms;
            item["source"] = source_word(segment.source);
            item["text"] = segment.text;
            segments.push_back(std::move(item));
        }
        nlohmann::ordered_json record;
        record["name"] = transcript.name;
        record["language"] = transcript.language;
        record["engine"] = transcript.engine;
        record["model"] = transcript.model;
        record["duration_ms"] = transcript.duration_ms ? nlohmann::ordered_json(*transcript.duration_ms) : nullptr;
        record["markers_ms"] = transcript.markers_ms;
        record["arrivals_ms"] = transcript.arrivals_ms;
        record["segments"] = std::move(segments);
        // Bytes that are not UTF-8 become U+FFFD instead of failing the
        // whole transcript.
        return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "{}";
    }
}

std::string render_srt(const Transcript& transcript)
{
    std::string text;
    size_t number = 0;
    for (const TranscriptSegment& segment : transcript.segments) {
        text += std::to_string(++number);
        text += '\n';
        append_cue(text, segment, ',');
    }
    return text;
}

std::string render_vtt(const Transcript& transcript)
{
    std::string text = "WEBVTT\n\n";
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
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ms != b.ms)
            return a.ms < b.ms;
        return a.kind < b.kind;
    });

    std::string text;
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
    if (is_regular_file_quietly(transcript_sibling_paths(video)[0]))
        return true;
    fs::path folder = video.parent_path();
    if (folder.empty())
        folder = ".";
    const fs::path name = video.filename();
    if (name.empty())
        return false;
    return is_regular_file_quietly(folder / fs::path(name.stem().string() + ".transcription.json"));
}
