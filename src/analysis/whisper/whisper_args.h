// whisper-cli as the transcription drives it: its command line, its thread
// count and its progress lines. The run itself belongs to the job. Pure
// functions: any thread.
//
//     auto args = build_whisper_args(model, vad_model, part_wav, "moi.part0003", threads, vocabulary);
//     if (std::optional<uint8_t> percent = parse_whisper_progress(line)) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// whisper-cli's arguments (program name excluded): French, `threads`
// threads, voice-activity detection with `vad_model`, no text carried over
// between segments, progress lines, a JSON result at `output_prefix` + ".json",
// the vocabulary as prompt when it holds more than white space, and the WAV.
// Each path and the vocabulary are one argument each, whatever they hold.
std::vector<std::string> build_whisper_args(const std::filesystem::path& speech_model,
                                            const std::filesystem::path& vad_model,
                                            const std::filesystem::path& wav,
                                            const std::filesystem::path& output_prefix, unsigned threads,
                                            const std::optional<std::string>& vocabulary);

// Threads for whisper-cli: half the logical processors, from 1 to 3, so the
// computer stays usable (0 processors reported gives 1).
unsigned whisper_thread_count(unsigned logical_processors);

// The percentage of a line such as "whisper_print_progress_callback:
// progress =  42%": the number after "progress =", at most 255; nothing for
// any other line.
std::optional<uint8_t> parse_whisper_progress(std::string_view line);
