/*
 * Runs run_analysis on a background job, reporting its events to the window through the given
 * repaint handle.
 */
#include "analysis/analysis_job.h"

#include <utility>

JobHandle<AnalysisEvent> start_analysis_job(AnalysisParams params, RepaintHandle repaint)
{
    return start_job<AnalysisEvent>(
        std::move(repaint), "Erreur inattendue pendant la transcription.",
        [params = std::move(params)](const CancelFlag& cancel, const JobProgress<AnalysisEvent>& progress) {
            // The lambda owns the moved-in params, so they stay valid after start_analysis_job
            // returns.
            return run_analysis(params, cancel, progress);
        });
}
