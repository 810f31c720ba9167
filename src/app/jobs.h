// What the window keeps of the transcription and the AI formatting: the
// running job's handle, if any, and everything the pages draw of its
// progress, result or failure once it has ended.
#pragma once

#include "analysis/analysis_types.h"
#include "analysis/summary/summary_types.h"
#include "sync/job_handle.h"
#include "tools/download.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct AnalysisJob {
    std::optional<JobHandle<AnalysisEvent>> handle; // present while a transcription runs
    std::string stage;                              // current step, empty when none
    std::optional<DownloadProgress> progress;       // a tool or model download
    std::optional<AnalysisOutcome> result;          // the last finished transcription
    std::optional<std::string> error;               // its failure, or why it was stopped
    std::optional<std::filesystem::path> target;    // the video transcribed, kept after success
    std::optional<uint8_t> percent;                 // 0..99 of the speech recognition

    bool running() const { return handle.has_value(); }
};

struct SummaryJob {
    std::optional<JobHandle<SummaryEvent>> handle;
    std::string stage;
    std::optional<DownloadProgress> progress;
    std::optional<SummaryOutcome> result;
    std::optional<std::string> error;

    bool running() const { return handle.has_value(); }
};

// Texts for a job whose channel closed before its final event.
inline constexpr const char* analysis_stopped_text = "L'analyse s'est arrêtée de façon inattendue.";
inline constexpr const char* summary_stopped_text = "Le travail de l'IA s'est arrêté de façon inattendue.";
