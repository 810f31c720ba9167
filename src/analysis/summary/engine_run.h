// One run of the local language model (llama.cpp's llama-completion) over
// one prompt.
//
//   auto answer = run_ai_engine(engine_exe, language_model, working_folder, prompt, cancel);
//   if (!answer)
//       return std::unexpected(answer.error());   // the job fails with it
//   ...clean_ai_output(*answer), parse_ai_answer(...)...
//
// or, for the formatting steps (AiEngineRun), with the answer cleaned:
//
//   format_transcript(video, input, installed_ai_engine(engine_exe, language_model, cancel), sink);
//
// The prompt goes through the file "consigne-resume.txt" in the working
// folder, rewritten for every run, so two runs must never share a working
// folder at the same time. The engine runs hidden at idle priority, its
// standard input on the null device (no conversation mode can wait on it),
// its error output (the loading log) discarded; a reader thread collects
// its whole standard output while this thread looks at the cancel flag and
// at the engine every 200 ms. Blocks the calling job thread.
//
// The answer is returned as the engine printed it, " [end of text]" marker
// included: cleaning and reading it are the answer parser's business. The
// engine's logger can lose the end of its output at exit, so an answer may
// come back cut short, or empty, with exit code 0.
#pragma once

#include "analysis/summary/summary_types.h"
#include "sync/cancel_flag.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The prompt file's name in the working folder.
inline constexpr const char* AI_PROMPT_FILE_NAME = "consigne-resume.txt";

// The engine's thread count for a machine with `logical_processors`:
// twice whisper-cli's, 2 × max(1, min(3, P / 2)), so 2, 4 or 6.
unsigned ai_engine_threads(unsigned logical_processors);

// The engine's arguments: one completion of the prompt file with the fixed
// generation settings (at most 900 tokens, temperature 0.2, seed 42, a
// context of 8192 tokens).
std::vector<std::string> ai_engine_args(const std::filesystem::path& language_model,
                                        const std::filesystem::path& prompt_file, unsigned threads);

// Writes the prompt file, runs the engine over it with ai_engine_args and
// this machine's thread count, and gives its standard output (invalid UTF-8
// replaced by U+FFFD). The prompt file is removed after every end but a
// start failure. Errors:
// - "<prompt file> : <system error>" when the prompt cannot be written;
// - "Le moteur d'IA ne démarre pas : <system error>";
// - "Travail de l'IA annulé." (engine killed and waited for);
// - "Le moteur d'IA s'est arrêté avec une erreur." for a non-zero exit code
//   or a death by signal (the engine's own messages are discarded).
[[nodiscard]] std::expected<std::string, std::string> run_ai_engine(const std::filesystem::path& engine_exe,
                                                                    const std::filesystem::path& language_model,
                                                                    const std::filesystem::path& working_folder,
                                                                    std::string_view prompt,
                                                                    const CancelFlag& cancel);

// The formatting steps' runner for the installed engine: run_ai_engine with
// these paths and flag, its answer cleaned by clean_ai_output.
AiEngineRun installed_ai_engine(std::filesystem::path engine_exe, std::filesystem::path language_model,
                                CancelFlag cancel);
