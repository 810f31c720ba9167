/*
 * Runs the AI formatting on a job thread through start_job, with run_summary as its work and an
 * engine preparation that installs the engine and the language model when summary_engine_paths
 * finds none. The preparation is a lambda that captures the parameters, the cancel flag and the
 * progress by reference. run_summary calls it only after the transcript has been read, so a
 * transcript too short to format causes no download. Installation progress reaches the window as
 * Download events through summary_download_sink.
 */
#include "analysis/summary/summary_job.h"

#include "analysis/summary/engine_run.h"
#include "analysis/summary/summary_run.h"
#include "tools/catalogue.h"
#include "tools/summary_engine.h"

#include <utility>

namespace {

// The formatting, with the engine and its model installed on first use (no
// cancel is read during the installation).
std::expected<SummaryOutcome, std::string> format_transcript(const SummaryParams& params, const CancelFlag& cancel,
                                                             const JobProgress<SummaryEvent>& progress)
{
    // run_summary calls this synchronously before format_transcript returns, so the captures by
    // reference are still alive when it runs.
    AiEnginePreparation prepare_engine = [&]() -> std::expected<AiEngineRun, std::string> {
        std::optional<SummaryEnginePaths> paths = summary_engine_paths(params.data_folder);
        if (!paths) {
            // A refused send ends the job through window_gone_stop before anything is downloaded;
            // the stage goes first so the window names the step during the download.
            if (!progress(SummaryEvent{SummaryEvent::Stage{std::string(SUMMARY_DOWNLOAD_STAGE)}}))
                return window_gone_stop();
            auto installed = ensure_summary_engine(params.data_folder, summary_download_sink(progress));
            if (!installed)
                return std::unexpected(installed.error());
            paths = std::move(*installed);
        }
        // The installation's progress sends give no answer; a departure
        // they met is noted in the progress all the same.
        if (progress.window_gone())
            return window_gone_stop();
        // The cancel flag is handed to the engine runner here, so every later engine run can end
        // the job as Cancelled.
        return installed_ai_engine(paths->engine_exe, paths->language_model, cancel);
    };
    return run_summary(params, prepare_engine, progress);
}

} // namespace

JobHandle<SummaryEvent> start_summary_job(SummaryParams params, RepaintHandle repaint)
{
    return start_job<SummaryEvent>(std::move(repaint), "Erreur inattendue pendant la mise en forme.",
                                   [params = std::move(params)](const CancelFlag& cancel,
                                                                const JobProgress<SummaryEvent>& progress) {
                                       return format_transcript(params, cancel, progress);
                                   });
}

DownloadSink summary_download_sink(const JobProgress<SummaryEvent>& sink)
{
    // The sink is captured by copy, so the callable owns its JobProgress. The send's result is
    // dropped here, which is why window_gone is checked after the installation.
    return [sink](DownloadProgress progress) { sink(SummaryEvent{SummaryEvent::Download{std::move(progress)}}); };
}
