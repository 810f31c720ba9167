/*
 * Reads and checks the transcript, then asks the engine two questions for each part of at most
 * SUMMARY_PART_WORDS words: one for title, summary and chapters, one for actions. The parts'
 * chapters and actions are concatenated in order, and the actions go through collect_actions. The
 * title and summary come from the single part or from merge_part_summaries. Only after every
 * answer is the "txt" file rewritten as Markdown and the guide's summary block updated. Each step
 * first sends a stage, and a refused send stops the job through window_gone_stop.
 */
#include "analysis/summary/summary_run.h"

#include "analysis/summary/answer.h"
#include "analysis/summary/markdown.h"
#include "analysis/summary/prompts.h"
#include "analysis/summary/summary_merge.h"
#include "files/read_file.h"
#include "files/safe_write.h"
#include "session/video_files.h"
#include "text/unicode_text.h"
#include "text/utf8.h"
#include "tools/error_texts.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Three minutes: the part's time span earns one chapter per step.
constexpr uint64_t chapter_step_ms = 180'000;

bool send_stage(const JobProgress<SummaryEvent>& sink, std::string text)
{
    return sink(SummaryEvent {SummaryEvent::Stage {std::move(text)}});
}

// Index 1 of 3 with "Analyse de la partie" gives "Analyse de la partie 2 sur 3"; a lone part gets
// the unnumbered text.
std::string part_stage(std::string_view single, std::string_view several, size_t index, size_t count)
{
    if (count == 1)
        return std::string(single);
    return std::string(several) + " " + std::to_string(index + 1) + " sur " + std::to_string(count);
}

} // namespace

std::expected<SummaryInput, std::string> read_summary_input(const fs::path& video)
{
    SummaryInput input;
    input.text_path = video_files(video).transcript_txt;
    auto text = read_whole_file(input.text_path);
    // A missing file and invalid UTF-8 give the same sentence.
    if (!text || !is_valid_utf8(*text))
        return std::unexpected("Pas de transcription pour cet enregistrement : transcrivez-le d'abord.");
    // Only timed lines are kept, so an already formatted file contributes its transcript lines and
    // not its old title or summary.
    input.lines = transcript_lines_of_file(*text);
    input.working_text.reserve(text->size());
    for (const auto& line : input.lines) {
        input.working_text += line.text;
        input.working_text += '\n';
    }
    // Words are counted on the timed lines' text only, so untimed lines do not help reach the
    // minimum.
    if (count_words(input.working_text) < SUMMARY_MIN_WORDS)
        return std::unexpected("La transcription est trop courte pour être mise en forme.");
    return input;
}

uint64_t chapter_count_for(const std::vector<TimedLine>& part_lines)
{
    // An empty part still gets the lower bound of 3.
    if (part_lines.empty())
        return 3;
    uint64_t first = part_lines.front().time_ms;
    uint64_t last = part_lines.back().time_ms;
    // Lines out of time order give a zero span rather than an unsigned wrap.
    uint64_t span = last > first ? last - first : 0;
    // A 15-minute span gives 900000 / 180000 = 5 chapters. A 25-minute span gives 8, which is
    // clamped to 7. A 6-minute span gives 2, which is raised to 3.
    return std::clamp<uint64_t>(span / chapter_step_ms, 3, 7);
}

std::expected<SummaryOutcome, std::string> format_transcript(const fs::path& video,
                                                             const SummaryInput& input,
                                                             const AiEngineRun& run_engine,
                                                             const JobProgress<SummaryEvent>& sink)
{
    const VideoFiles files = video_files(video);
    const fs::path& working_folder = files.working;
    std::error_code error;
    // Created before any engine run, since the engine writes its prompt file in this folder.
    fs::create_directories(working_folder, error);
    if (error)
        return std::unexpected(path_error_text(working_folder, error));

    const std::vector<std::string> parts = split_transcript_parts(input.working_text, SUMMARY_PART_WORDS);
    std::vector<AiAnswer> answers;
    answers.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!send_stage(sink,
                        part_stage("Mise en forme de la transcription", "Analyse de la partie", i, parts.size())))
            return window_gone_stop();
        // The part is reparsed to find its span; it is built from timed lines, so its first and
        // last lines carry times.
        uint64_t chapter_count = chapter_count_for(parse_transcript_lines(parts[i]));
        auto chapters_answer = run_engine(working_folder, chapters_prompt(parts[i], chapter_count));
        if (!chapters_answer)
            return std::unexpected(chapters_answer.error());
        auto answer = parse_ai_answer(*chapters_answer);
        // An unusable chapters answer fails the whole job, whereas an unusable actions answer only
        // leaves the part without actions.
        if (!answer)
            return std::unexpected("L'IA n'a pas produit de résultat exploitable : réessayez.");

        if (!send_stage(sink, part_stage("Recherche des actions et des décisions",
                                         "Actions et décisions de la partie", i, parts.size())))
            return window_gone_stop();
        auto actions_answer = run_engine(working_folder, actions_prompt(parts[i]));
        if (!actions_answer)
            return std::unexpected(actions_answer.error());
        auto actions = parse_ai_answer(*actions_answer);
        answer->actions = actions ? std::move(actions->actions) : std::vector<std::string>();
        answers.push_back(std::move(*answer));
    }

    AiAnswer final_answer;
    std::vector<std::string> all_actions;
    std::vector<std::string> summaries;
    for (const auto& answer : answers) {
        // Chapters are appended part after part, so they keep the transcript's order.
        final_answer.chapters.insert(final_answer.chapters.end(), answer.chapters.begin(), answer.chapters.end());
        all_actions.insert(all_actions.end(), answer.actions.begin(), answer.actions.end());
        summaries.push_back(answer.summary);
    }
    final_answer.actions = collect_actions(all_actions);
    // A single part's title and summary are used as they are, with no merge question.
    if (answers.size() == 1) {
        final_answer.title = answers.front().title;
        final_answer.summary = answers.front().summary;
    } else {
        auto merged = merge_part_summaries(summaries, working_folder, run_engine, sink);
        if (!merged)
            return std::unexpected(merged.error());
        final_answer.title = merged->title;
        final_answer.summary = merged->summary;
    }

    // The file name may not be valid UTF-8, so it is converted lossily before it reaches the
    // Markdown.
    const std::string stem = valid_utf8_lossy(files.stem.string());
    // The rendering gets input.lines, the whole transcript, not just the parts sent to the model.
    auto written = write_file_safely(input.text_path, render_summary_markdown(stem, final_answer, input.lines));
    if (!written)
        return std::unexpected(path_error_text(input.text_path, written.error()));

    // The guide is rewritten only if it exists and reads as valid UTF-8.
    if (auto guide = read_whole_file(files.guide); guide && is_valid_utf8(*guide)) {
        // The guide is a convenience: failing to update it fails nothing.
        (void)write_file_safely(files.guide, update_index_summary(*guide, final_answer, input.lines));
    }
    return SummaryOutcome {final_answer.title, input.text_path};
}

std::expected<SummaryOutcome, std::string> run_summary(const SummaryParams& params,
                                                       const AiEnginePreparation& prepare_engine,
                                                       const JobProgress<SummaryEvent>& sink)
{
    // The input is read before the engine is prepared, so a missing or too-short transcript fails
    // without any installation.
    auto input = read_summary_input(params.video);
    if (!input)
        return std::unexpected(input.error());
    auto run_engine = prepare_engine();
    if (!run_engine)
        return std::unexpected(run_engine.error());
    return format_transcript(params.video, *input, *run_engine, sink);
}
