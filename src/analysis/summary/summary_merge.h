// Merging the parts' summaries of a long transcript into one title and
// summary, in rounds: while the joined summaries do not fit in one group of
// 1800 words, each group is merged by the language model into a shorter
// summary, then the results are merged again. Runs on the AI job's thread;
// each engine run blocks it.
#pragma once

#include "analysis/summary/answer.h"
#include "analysis/summary/summary_types.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// Words per merge question, as for the transcript's parts.
inline constexpr size_t MERGE_GROUP_WORDS = 1800;

// The final merge's answer (title and summary), or the engine's sentence, or
// "L'IA n'a pas produit de résumé exploitable : réessayez." when the final
// answer is unusable. Sends the stage "Rédaction du résumé d'ensemble" once
// per round.
[[nodiscard]] std::expected<AiAnswer, std::string> merge_part_summaries(const std::vector<std::string>& summaries,
                                                                        const std::filesystem::path& working_folder,
                                                                        const AiEngineRun& run_engine,
                                                                        const JobProgress<SummaryEvent>& sink);

// One group's merged summary: empty when the answer is unusable (the next
// round goes on without it); the engine's sentence on a failure or a cancel.
[[nodiscard]] std::expected<std::string, std::string> merge_group_summaries(const std::string& group,
                                                                            const std::filesystem::path& working_folder,
                                                                            const AiEngineRun& run_engine);
