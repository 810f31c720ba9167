// The AI formatting job's records: what starts it, what it reports, what it
// gives back, and the two callables through which its steps reach the window
// and the language model (so the steps run the same with a real engine or a
// scripted one).
#pragma once

#include "sync/job_handle.h"
#include "sync/variant_record.h"
#include "tools/download.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

struct SummaryParams {
    std::filesystem::path data_folder; // where the engine and the language model live
    std::filesystem::path video;       // only its name and folder are used: the job works on the files beside it
};

struct SummaryOutcome {
    std::string title;          // the model's final title; may be empty
    std::filesystem::path path; // the rewritten transcript text file

    bool operator==(const SummaryOutcome&) const = default;
};

// One message of the job: Download and Stage any number of times, then Done,
// Failed or Cancelled last. There is no percentage: the window shows the stage.
struct SummaryEvent {
    struct Download {
        DownloadProgress progress; // first-time download of the engine or the model
        bool operator==(const Download&) const = default;
    };
    struct Stage {
        std::string text; // French, names the current step
        bool operator==(const Stage&) const = default;
    };
    using Done = JobDone<SummaryOutcome>;
    using Failed = JobFailed;
    using Cancelled = JobCancelled;

    std::variant<Download, Stage, Done, Failed, Cancelled> value;

    bool operator==(const SummaryEvent&) const = default;
};


// One run of the language model over a prompt, in the job's working folder
// (where the engine writes its prompt file): the cleaned answer
// (clean_ai_output), or the French sentence that ends the job, such as
// "Travail de l'IA annulé.".
using AiEngineRun =
    std::function<std::expected<std::string, std::string>(const std::filesystem::path& working_folder,
                                                          const std::string& prompt)>;
