#include "analysis/analysis_job.h"

#include <exception>
#include <utility>

JobHandle<AnalysisEvent> start_analysis_job(AnalysisParams params, RepaintHandle repaint)
{
    auto [sender, receiver] = make_channel<AnalysisEvent>();
    CancelFlag cancel;
    EventSink<AnalysisEvent> sink{std::move(sender), std::move(repaint)};
    WorkerThread thread = WorkerThread::start(
        [params = std::move(params), cancel, sink = std::move(sink)] { analysis_thread(params, cancel, sink); });
    return JobHandle<AnalysisEvent>{std::move(receiver), cancel, std::move(thread)};
}

bool send_analysis_event(const EventSink<AnalysisEvent>& sink, AnalysisEvent event)
{
    return sink.send(std::move(event));
}

void analysis_thread(const AnalysisParams& params, const CancelFlag& cancel, const EventSink<AnalysisEvent>& sink)
{
    bool window_gone = false;
    ProgressSink progress = [&](AnalysisEvent event) {
        if (!send_analysis_event(sink, std::move(event)))
            window_gone = true;
        return !window_gone;
    };
    AnalysisEvent last;
    try {
        auto outcome = run_analysis(params, cancel, progress);
        if (outcome)
            last = AnalysisEvent{AnalysisEvent::Done{std::move(*outcome)}};
        else
            last = AnalysisEvent{AnalysisEvent::Failed{std::move(outcome.error())}};
    } catch (const std::exception& failure) {
        last = AnalysisEvent{AnalysisEvent::Failed{std::string("Erreur inattendue : ") + failure.what()}};
    } catch (...) {
        last = AnalysisEvent{AnalysisEvent::Failed{"Erreur inattendue pendant la transcription."}};
    }
    if (!window_gone)
        (void)send_analysis_event(sink, std::move(last));
}
