/*
 * Renders segments in whisper-cli's JSON shape using ordered_json, so "offsets" precedes "text"
 * and "from" precedes "to" in the output.
 */
#include "support/whisper_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

std::string render_whisper_json(const std::vector<TranscriptSegment>& segments)
{
    // Times above the int64 maximum are clamped before the signed cast, so very large unsigned
    // values never turn negative.
    constexpr uint64_t largest = std::numeric_limits<int64_t>::max();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const TranscriptSegment& segment : segments) {
        nlohmann::ordered_json offsets;
        offsets["from"] = static_cast<int64_t>(std::min(segment.start_ms, largest));
        offsets["to"] = static_cast<int64_t>(std::min(segment.end_ms, largest));
        nlohmann::ordered_json item;
        item["offsets"] = std::move(offsets);
        item["text"] = segment.text;
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json record;
    record["transcription"] = std::move(list);
    // The output is compact, and invalid UTF-8 in a text is replaced by U+FFFD instead of
    // throwing.
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
