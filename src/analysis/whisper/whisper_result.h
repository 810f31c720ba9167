// whisper-cli's JSON result read back as transcript phrases.
//
//     auto phrases = read_whisper_json(*read_whole_file(result_json), Source::Moi);
//     if (!phrases) ...produce the file again...
//
// whisper-cli writes segment texts byte for byte as the model produced them,
// which can be a lone UTF-8 lead byte or a raw control character. The reader
// repairs both before parsing (U+FFFD, \u escapes), so only a broken
// structure makes a result unreadable. Pure functions: any thread.
#pragma once

#include "analysis/source.h"
#include "analysis/transcript/transcript.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The phrases of a result, in its order, times as the file gives them
// (negative ones as 0, no shift), texts trimmed, empty texts dropped. A text
// that does not parse, lacks "transcription" or repeats it gives "Résultat
// de la transcription illisible : <reason>".
[[nodiscard]] std::expected<std::vector<TranscriptSegment>, std::string> read_whisper_json(std::string_view bytes,
                                                                                            Source source);

// The bytes as a JSON text a strict parser takes: malformed UTF-8 becomes
// U+FFFD, and control characters inside strings become \u escapes.
std::string repair_whisper_json_text(std::string_view bytes);
