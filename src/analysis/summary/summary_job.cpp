#include "analysis/summary/summary_job.h"

#include "analysis/summary/engine_run.h"
#include "analysis/summary/summary_run.h"
#include "tools/catalogue.h"
#include "tools/summary_engine.h"

#include <exception>
#include <utility>

JobHandle<SummaryEvent> start_summary_job(SummaryParams params, RepaintHandle repaint)
{
    auto [sender, receiver] = make_channel<SummaryEvent>();
    CancelFlag cancel;
    EventSink<SummaryEvent> sink{std::move(sender), std::move(repaint)};
    WorkerThread thread = WorkerThread::start(
        [params = std::move(params), cancel, sink = std::move(sink)] { summary_thread(params, cancel, sink); });
    return JobHandle<SummaryEvent>{std::move(receiver), cancel, std::move(thread)};
}

bool send_summary_event(const EventSink<SummaryEvent>& sink, SummaryEvent event)
{
    return sink.send(std::move(event));
}

DownloadSink summary_download_sink(const SummarySink& sink)
{
    return [sink](DownloadProgress progress) { sink(SummaryEvent{SummaryEvent::Download{std::move(progress)}}); };
}

void summary_thread(const SummaryParams& params, const CancelFlag& cancel, const EventSink<SummaryEvent>& sink)
{
    bool window_gone = false;
    SummarySink progress = [&](SummaryEvent event) {
        if (!window_gone && !send_summary_event(sink, std::move(event)))
            window_gone = true;
        return !window_gone;
    };
    // The engine and its model, installed on first use (no cancel is read
    // during the installation).
    AiEnginePreparation prepare_engine = [&]() -> std::expected<AiEngineRun, std::string> {
        std::optional<SummaryEnginePaths> paths = summary_engine_paths(params.data_folder);
        if (!paths) {
            if (!progress(SummaryEvent{SummaryEvent::Stage{std::string(SUMMARY_DOWNLOAD_STAGE)}}))
                return std::unexpected(std::string(SUMMARY_WINDOW_GONE_TEXT));
            auto installed = ensure_summary_engine(params.data_folder, summary_download_sink(progress));
            if (!installed)
                return std::unexpected(installed.error());
            paths = std::move(*installed);
        }
        if (window_gone)
            return std::unexpected(std::string(SUMMARY_WINDOW_GONE_TEXT));
        return installed_ai_engine(paths->engine_exe, paths->language_model, cancel);
    };
    SummaryEvent last;
    try {
        auto outcome = run_summary(params, prepare_engine, progress);
        if (outcome)
            last = SummaryEvent{SummaryEvent::Done{std::move(*outcome)}};
        else
            last = SummaryEvent{SummaryEvent::Failed{std::move(outcome.error())}};
    } catch (const std::exception& failure) {
        last = SummaryEvent{SummaryEvent::Failed{std::string("Erreur inattendue : ") + failure.what()}};
    } catch (...) {
        last = SummaryEvent{SummaryEvent::Failed{"Erreur inattendue pendant la mise en forme."}};
    }
    if (!window_gone)
        (void)send_summary_event(sink, std::move(last));
}
