// A stand-in for the language model's runner in tests of the AI formatting:
// it gives its scripted outputs in turn, cleaned as the real runner cleans
// the engine's output, and keeps every prompt it was given.
#pragma once

#include "analysis/summary/summary_types.h"

#include <deque>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

struct ScriptedAiEngine {
    explicit ScriptedAiEngine(std::deque<std::expected<std::string, std::string>> scripted = {})
        : outputs(std::move(scripted))
    {
    }

    // Raw engine outputs, or the runner's failure texts, in the order asked.
    std::deque<std::expected<std::string, std::string>> outputs;
    std::vector<std::string> prompts;
    std::vector<std::filesystem::path> working_folders;

    // The runner; it fails the test when asked more than was scripted. The
    // engine must outlive it.
    AiEngineRun runner();
};

// Records the events a job sends; `listening` false makes the sink report a
// window gone.
struct RecordedSummaryEvents {
    std::vector<SummaryEvent> events;
    bool listening = true;

    JobProgress<SummaryEvent> sink();
    std::vector<std::string> stages() const;
};
