// The transcription job: run_analysis on a thread of its own, its events
// sent to the window, each followed by a repaint request, and always exactly
// one final event, Done, Failed or Cancelled.
//
//     JobHandle<AnalysisEvent> job = start_analysis_job(params, repaint);
//     // each frame: job.events.try_receive(); "Annuler": job.cancel.raise()
//
// The job stops at its next send once the window has dropped the receiving
// end, and sends nothing more.
#pragma once

#include "analysis/analysis_run.h"
#include "analysis/analysis_types.h"
#include "sync/job_handle.h"
#include "sync/repaint.h"

// Starts the job and returns at once; a new job has a new cancel flag. An
// unexpected exception ends it with Failed and its own sentence.
JobHandle<AnalysisEvent> start_analysis_job(AnalysisParams params, RepaintHandle repaint);
