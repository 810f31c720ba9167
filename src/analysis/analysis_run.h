// The transcription of one video, start to end, on the job's thread: the
// tools, the track choice, each speaker's track extracted, cut and given to
// whisper-cli, then the merge, the four transcript files, the slide images
// and the guide.
//
//     auto outcome = run_analysis(params, cancel, [&](AnalysisEvent event) { return sink.send(event); });
//
// Nothing is rolled back: a cancelled or failed run leaves its finished work
// in the working folder "<stem>.analyse" beside the video, and the next run
// on the same video takes it up again (chunks as "moi.part0003.json") when
// it would make the same results: same video file, tracks, filters, speech
// model and vocabulary (results_key.h). A whole source placed there by the
// user ("moi.json" or "participants.json") is taken as it is, whatever the
// key, and left in place (work_files.h). Blocks the calling thread for the
// whole run.
// The sink's sends are false once the window no longer listens, and the run
// then ends at its next step.
#pragma once

#include "analysis/analysis_types.h"
#include "sync/cancel_flag.h"
#include "sync/job_handle.h"
#include "tools/checked_download.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The overall percentage with `done_seconds` of `total_seconds` transcribed,
// truncated into 0..99; nothing when the total is unknown (0 or less).
std::optional<uint8_t> overall_percent(double done_seconds, double total_seconds);

// The progress of the first-time tool installation, as Download events.
DownloadSink analysis_download_sink(const JobProgress<AnalysisEvent>& sink);

[[nodiscard]] std::expected<AnalysisOutcome, std::string>
run_analysis(const AnalysisParams& params, const CancelFlag& cancel, const JobProgress<AnalysisEvent>& sink);
