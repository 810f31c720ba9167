// The records of a transcription job: what starts it, what it reports while
// it runs, and what it gives back.
//
// A job sends zero or more Download events (first-time tool installation),
// then Stage and Percent events in the run's order, and exactly one final
// event, Done, Failed or Cancelled, after which nothing follows.
#pragma once

#include "session/kinds.h"
#include "session/video_files.h"
#include "sync/job_handle.h"
#include "sync/variant_record.h"
#include "tools/download.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

struct AnalysisParams {
    std::filesystem::path data_folder;     // where the tools and models live
    std::filesystem::path video;           // the video or sound file to transcribe
    std::optional<std::string> vocabulary; // words to favour, already trimmed; absent when empty
    SpeechModel speech_model = SpeechModel::Precis; // its file: speech_model_file (tools/catalogue.h)
};

struct AnalysisOutcome {
    VideoFiles files;         // the video's files: its four transcript files and its guide are written
    size_t segment_count = 0; // phrases of the merged transcript
    size_t slide_count = 0;   // slide images kept; 0 when the slide step failed without a cancel

    bool operator==(const AnalysisOutcome&) const = default;
};

struct AnalysisEvent {
    struct Download {
        DownloadProgress progress; // a first-time tool or model download
        bool operator==(const Download&) const = default;
    };
    struct Stage {
        std::string text; // the French name of the current step
        bool operator==(const Stage&) const = default;
    };
    struct Percent {
        uint8_t value = 0; // overall progress, 0 to 99; completion is told by Done
        bool operator==(const Percent&) const = default;
    };
    using Done = JobDone<AnalysisOutcome>;
    using Failed = JobFailed;
    using Cancelled = JobCancelled;

    std::variant<Download, Stage, Percent, Done, Failed, Cancelled> value;

    bool operator==(const AnalysisEvent&) const = default;
};
