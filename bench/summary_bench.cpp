// The AI formatting's own text work on a three-hour transcript of 20,000
// short lines (about 190,000 words, some 100 parts): reading the timed lines, cutting the parts, reading the model's
// answers, collecting the actions, merging the parts' summaries into groups,
// and writing the formatted transcript and the guide block. The model's runs
// are left out: they take minutes, this must take milliseconds.
#include "analysis/summary/answer.h"
#include "analysis/summary/markdown.h"
#include "analysis/summary/summary_run.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t line_count = 20'000;
constexpr uint64_t three_hours_ms = 3 * 3'600'000;

std::string three_hour_transcript()
{
    std::string text;
    for (size_t i = 0; i < line_count; ++i) {
        text += "[" + hms_text(i * three_hours_ms / line_count) + "] " + (i % 3 ? "Participants" : "Moi")
            + " : on envoie la note à Jérôme avant jeudi.\n";
    }
    return text;
}

// A chapters answer and an actions answer of about 900 tokens.
std::string chapters_answer(size_t part)
{
    std::string answer = "**TITRE:** Budget et calendrier de la partie " + std::to_string(part) + "\n**RESUME:**\n";
    for (int i = 0; i < 5; ++i)
        answer += "L'équipe a revu le budget, les ventes et le calendrier des prochaines livraisons du trimestre.\n";
    answer += "CHAPITRES:\n";
    for (uint64_t c = 0; c < 7; ++c)
        answer += "- " + hms_text(part * 1'000'000 + c * 100'000) + " | Sujet " + std::to_string(c)
            + " | Une phrase courte qui résume ce chapitre.\n";
    return clean_ai_output(answer + " [end of text]\n");
}

std::string actions_answer(size_t part)
{
    std::string answer = "ACTIONS:\n";
    for (uint64_t a = 0; a < 40; ++a)
        answer += "- " + hms_text(part * 1'000'000 + a * 10'000) + " | À faire : Jérôme envoie la note numéro "
            + std::to_string(a % 25) + " avant jeudi.\n";
    return clean_ai_output(answer + " [end of text]\n");
}

void format_three_hours(benchmark::State& state)
{
    const std::string file = three_hour_transcript();
    const std::string guide = "# Dossier d'analyse : cours\n\nCe dossier a été produit par Morvela.\n\n## Fichiers\n";
    for (auto _ : state) {
        std::vector<TimedLine> lines = transcript_lines_of_file(file);
        std::string working_text;
        working_text.reserve(file.size());
        for (const auto& line : lines)
            working_text += line.text + "\n";
        std::vector<std::string> parts = split_transcript_parts(working_text, SUMMARY_PART_WORDS);

        AiAnswer final_answer;
        std::vector<std::string> actions;
        std::string summaries;
        for (size_t i = 0; i < parts.size(); ++i) {
            benchmark::DoNotOptimize(chapter_count_for(parse_transcript_lines(parts[i])));
            auto answer = parse_ai_answer(chapters_answer(i));
            auto part_actions = parse_ai_answer(actions_answer(i));
            final_answer.chapters.insert(final_answer.chapters.end(), answer->chapters.begin(), answer->chapters.end());
            actions.insert(actions.end(), part_actions->actions.begin(), part_actions->actions.end());
            summaries += answer->summary + "\n";
        }
        benchmark::DoNotOptimize(split_transcript_parts(summaries, SUMMARY_PART_WORDS));
        final_answer.actions = collect_actions(actions);
        final_answer.title = "Budget";
        final_answer.summary = "Tout.";

        std::string markdown = render_summary_markdown("cours", final_answer, lines);
        std::string new_guide = update_index_summary(guide, final_answer, lines);
        benchmark::DoNotOptimize(markdown);
        benchmark::DoNotOptimize(new_guide);
        state.counters["parts"] = static_cast<double>(parts.size());
    }
}

} // namespace

BENCHMARK(format_three_hours)->Unit(benchmark::kMillisecond);
