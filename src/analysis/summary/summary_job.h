// The AI formatting job: run_summary on a thread of its own with the engine
// installed on first use, its events sent to the window, each followed by a
// repaint request, and always exactly one final event, Done, Failed or
// Cancelled.
//
//     JobHandle<SummaryEvent> job = start_summary_job(params, repaint);
//     // each frame: job.events.try_receive(); "Annuler": job.cancel.raise()
//
// The cancel flag reaches every engine run, which then ends the job as
// Cancelled; the job stops at its next send once the window has dropped the
// receiving end.
#pragma once

#include "analysis/summary/summary_types.h"
#include "sync/job_handle.h"
#include "sync/repaint.h"
#include "tools/checked_download.h"

// Starts the job and returns at once; a new job has a new cancel flag. An
// unexpected exception ends it with Failed and its own sentence.
JobHandle<SummaryEvent> start_summary_job(SummaryParams params, RepaintHandle repaint);

// The progress of the engine's first-time installation, as Download events.
DownloadSink summary_download_sink(const JobProgress<SummaryEvent>& sink);
