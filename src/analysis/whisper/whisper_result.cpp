/*
 * Turns whisper-cli's JSON bytes into phrases. repair_whisper_json_text makes the bytes valid
 * UTF-8, then walks them with two flags, inside a string and after a backslash, escaping raw
 * control characters found inside strings. read_whisper_json parses the repaired text and converts
 * each segment.
 */
#include "analysis/whisper/whisper_result.h"

#include "records/whisper_output.h"
#include "text/unicode_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>

std::string repair_whisper_json_text(std::string_view bytes)
{
    const std::string text = valid_utf8_lossy(bytes);
    std::string repaired;
    repaired.reserve(text.size());
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is copied as it is, so an escaped quote does not end
            // the string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                constexpr char hex[] = "0123456789abcdef";
                repaired += "\\u00";
                repaired += hex[(c >> 4) & 0xF];
                repaired += hex[c & 0xF];
                continue;
            }
        } else if (c == '"') {
            in_string = true;
        }
        // Outside strings, control characters such as line feeds are copied unchanged, since JSON
        // allows white space there.
        repaired += c;
    }
    return repaired;
}

std::expected<std::vector<TranscriptSegment>, std::string> read_whisper_json(std::string_view bytes, Source source)
{
    auto result = read_whisper_transcription(repair_whisper_json_text(bytes));
    if (!result)
        return std::unexpected("Résultat de la transcription illisible : " + result.error());
    std::vector<TranscriptSegment> segments;
    segments.reserve(result->transcription.size());
    for (WhisperSegment& segment : result->transcription) {
        std::string_view text = trim_white_space(segment.text);
        if (text.empty())
            continue;
        // Negative offsets become 0 before the cast, so -5 does not wrap to a huge value. An end
        // before its start is kept as it is.
        segments.push_back({static_cast<uint64_t>(std::max<int64_t>(0, segment.offsets.from)),
                            static_cast<uint64_t>(std::max<int64_t>(0, segment.offsets.to)), source,
                            std::string(text)});
    }
    return segments;
}
