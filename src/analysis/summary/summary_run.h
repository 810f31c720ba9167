// The AI formatting of one recording's transcript, from its "txt" file: the
// text is cut into parts of at most 1800 words, the language model gives each
// part a title, a summary and chapters, then its tasks and decisions; the
// parts' summaries are merged, and the "txt" file is rewritten as Markdown and
// the guide's summary block put in place.
//
//     auto outcome = run_summary(params, prepare_engine, sink);
//
// or, step by step:
//
//     auto input = read_summary_input(params.video);          // fails before any download
//     ... make sure the engine is installed ...
//     auto outcome = format_transcript(params.video, *input, run_engine, sink);
//
// Runs on the AI job's thread and blocks it for every engine run. Nothing is
// written before the model has answered every question: a failure or a cancel
// leaves the "txt" file and the guide as they were.
#pragma once

#include "analysis/summary/summary_types.h"
#include "analysis/summary/transcript_lines.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Words per question to the model.
inline constexpr size_t SUMMARY_PART_WORDS = 1800;
// Fewer words than this are not worth formatting.
inline constexpr size_t SUMMARY_MIN_WORDS = 15;

// The transcript to format, as read from the "txt" file.
struct SummaryInput {
    std::filesystem::path text_path; // the video's "<stem>.txt"
    std::vector<TimedLine> lines;    // every transcript line, in file order
    std::string working_text;        // the lines' texts, each followed by "\n"
};

// Reads the "txt" file beside the video and checks that it is long enough.
[[nodiscard]] std::expected<SummaryInput, std::string> read_summary_input(const std::filesystem::path& video);

// The number of chapters asked for a part: its span in 3-minute steps, 3 to 7.
uint64_t chapter_count_for(const std::vector<TimedLine>& part_lines);

// Makes sure the engine is installed and gives the runner of the installed
// engine, or the installer's sentence. On first use it sends the stage
// SUMMARY_DOWNLOAD_STAGE, then the download's events.
inline constexpr std::string_view SUMMARY_DOWNLOAD_STAGE = "Téléchargement de l'IA locale (première fois seulement)";
using AiEnginePreparation = std::function<std::expected<AiEngineRun, std::string>()>;

// The whole formatting: read_summary_input, then the engine's preparation,
// then format_transcript. A transcript too short to format fails before the
// engine is prepared, so nothing is downloaded for it.
[[nodiscard]] std::expected<SummaryOutcome, std::string> run_summary(const SummaryParams& params,
                                                                     const AiEnginePreparation& prepare_engine,
                                                                     const JobProgress<SummaryEvent>& sink);

// Everything after the engine is installed: creates the working folder, asks
// the model through `run_engine`, reports stages through `sink`, then
// rewrites the "txt" file and the guide. The sentence of the first failure
// otherwise.
[[nodiscard]] std::expected<SummaryOutcome, std::string> format_transcript(const std::filesystem::path& video,
                                                                           const SummaryInput& input,
                                                                           const AiEngineRun& run_engine,
                                                                           const JobProgress<SummaryEvent>& sink);
