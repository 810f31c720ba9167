// Whisper-cli's result files made in tests: the phrases a stand-in or a
// hand-placed whole source holds, in the shape the program reads back.
#pragma once

#include "analysis/transcript/transcript.h"

#include <string>
#include <vector>

// A result of whisper-cli's shape holding the phrases as they are:
// {"transcription":[{"offsets":{"from":…,"to":…},"text":…},…]}. Read back by
// read_whisper_json, it gives the same phrases.
std::string render_whisper_json(const std::vector<TranscriptSegment>& segments);
