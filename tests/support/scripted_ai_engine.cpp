/*
 * Test doubles for the summary job: a runner that answers prompts from a queue of scripted outputs
 * while recording prompts and folders, and a sink that records summary events.
 */
#include "support/scripted_ai_engine.h"

#include "analysis/summary/answer.h"

#include <gtest/gtest.h>

AiEngineRun ScriptedAiEngine::runner()
{
    // The lambda captures this, so the ScriptedAiEngine must outlive every copy of the runner.
    return [this](const std::filesystem::path& working_folder,
                  const std::string& prompt) -> std::expected<std::string, std::string> {
        prompts.push_back(prompt);
        working_folders.push_back(working_folder);
        if (outputs.empty()) {
            ADD_FAILURE() << "the engine was asked more than scripted";
            return std::unexpected("plus de réponse");
        }
        auto output = outputs.front();
        outputs.pop_front();
        // Scripted failures go back unchanged; only successful outputs pass through
        // clean_ai_output.
        if (!output)
            return output;
        return clean_ai_output(*output);
    };
}

JobProgress<SummaryEvent> RecordedSummaryEvents::sink()
{
    return [this](SummaryEvent event) {
        events.push_back(std::move(event));
        // The job sees this flag: setting listening to false before a call makes that call return
        // false.
        return listening;
    };
}

std::vector<std::string> RecordedSummaryEvents::stages() const
{
    std::vector<std::string> texts;
    for (const auto& event : events)
        if (const auto* stage = std::get_if<SummaryEvent::Stage>(&event.value))
            texts.push_back(stage->text);
    return texts;
}
