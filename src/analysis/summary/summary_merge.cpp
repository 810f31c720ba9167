/*
 * Reduces the parts' summaries to one title and summary in rounds. In each round the summaries are
 * joined one per line and cut into groups of MERGE_GROUP_WORDS words by split_transcript_parts,
 * and the engine merges each group into a shorter summary. Once the joined text fits in one group,
 * a final merge gives the answer. Each round sends its stage before any engine run, and an engine
 * failure or cancel ends the merge at once with the engine's sentence.
 */
#include "analysis/summary/summary_merge.h"

#include "analysis/summary/prompts.h"
#include "analysis/summary/transcript_lines.h"

namespace {

// Feeds go only between texts, so {"a","b"} gives "a\nb". Each summary therefore starts its own
// line, and the cut into groups falls between summaries or at feeds inside one.
std::string join_with_feeds(const std::vector<std::string>& texts)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += texts[i];
    }
    return joined;
}

} // namespace

std::expected<std::string, std::string> merge_group_summaries(const std::string& group,
                                                              const std::filesystem::path& working_folder,
                                                              const AiEngineRun& run_engine)
{
    auto answer = run_engine(working_folder, merge_prompt(group));
    if (!answer)
        return std::unexpected(answer.error());
    auto parsed = parse_ai_answer(*answer);
    // An unusable answer becomes an empty string rather than an error; split_transcript_parts
    // drops blank lines, so it vanishes from the next round.
    return parsed ? parsed->summary : std::string();
}

std::expected<AiAnswer, std::string> merge_part_summaries(const std::vector<std::string>& summaries,
                                                          const std::filesystem::path& working_folder,
                                                          const AiEngineRun& run_engine,
                                                          const JobProgress<SummaryEvent>& sink)
{
    std::vector<std::string> current = summaries;
    while (true) {
        std::string joined = join_with_feeds(current);
        std::vector<std::string> groups = split_transcript_parts(joined, MERGE_GROUP_WORDS);
        if (!sink(SummaryEvent {SummaryEvent::Stage {"Rédaction du résumé d'ensemble"}}))
            return window_gone_stop();
        // An empty joined text yields no group at all, and it also takes this final-merge branch.
        if (groups.size() <= 1) {
            auto answer = run_engine(working_folder, merge_prompt(joined));
            if (!answer)
                return std::unexpected(answer.error());
            auto parsed = parse_ai_answer(*answer);
            if (!parsed)
                return std::unexpected("L'IA n'a pas produit de résumé exploitable : réessayez.");
            return *parsed;
        }
        std::vector<std::string> merged;
        merged.reserve(groups.size());
        for (const auto& group : groups) {
            auto summary = merge_group_summaries(group, working_folder, run_engine);
            if (!summary)
                return std::unexpected(summary.error());
            merged.push_back(std::move(*summary));
        }
        // The round's merged summaries replace the current ones, and the loop joins and regroups
        // them.
        current = std::move(merged);
    }
}
