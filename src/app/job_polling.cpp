// The transcription and AI formatting records, drained every frame: the
// events that arrived since the last frame are handled together, in order,
// up to the job's final event, whose ending picks what the panel shows.
#include "app/app_steps.h"

#include "analysis/cancelled_texts.h"
#include "app/app.h"
#include "app/overloaded.h"

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The job's waiting events (take_job_events). Whatever its ending, a job
// may have written files the pages show: its final event has them read again.
template <typename Event>
std::vector<Event> take_events_noting_end(Receiver<Event>& events, const char* closed_text, PageFacts& facts)
{
    std::vector<Event> taken = take_job_events(events, closed_text);
    if (!taken.empty() && is_job_end(taken.back()))
        raise_fact_trigger(facts, FactTrigger::JobEnded);
    return taken;
}

} // namespace

void poll_analysis_job(App& app)
{
    AnalysisJob& job = app.analysis_job;
    if (!job.handle)
        return;
    for (AnalysisEvent& event : take_events_noting_end(job.handle->events, analysis_stopped_text, app.facts)) {
        std::visit(Overloaded{
                       [&](AnalysisEvent::Download& download) { job.progress = std::move(download.progress); },
                       [&](AnalysisEvent::Stage& stage) {
                           job.stage = std::move(stage.text);
                           job.progress.reset();
                           job.percent.reset();
                       },
                       [&](AnalysisEvent::Percent& percent) { job.percent = percent.value; },
                       [&](AnalysisEvent::Done& done) {
                           if (app.config.auto_summarize)
                               app.pending_summary = job.target;
                           std::optional<std::filesystem::path> target = std::move(job.target);
                           drop_job(job.handle, app.dropped_jobs);
                           job = AnalysisJob{};
                           job.result = std::move(done.outcome);
                           job.target = std::move(target);
                       },
                       [&](AnalysisEvent::Failed& failed) {
                           drop_job(job.handle, app.dropped_jobs);
                           job = AnalysisJob{};
                           job.error = std::move(failed.text);
                       },
                       [&](AnalysisEvent::Cancelled&) {
                           drop_job(job.handle, app.dropped_jobs);
                           job = AnalysisJob{};
                           job.error = TRANSCRIPTION_CANCELLED_TEXT;
                       },
                   },
                   event.value);
    }
}

void start_pending_summary(App& app)
{
    if (!app.pending_summary)
        return;
    std::filesystem::path video = std::move(*app.pending_summary);
    app.pending_summary.reset();
    app.start_summary(video);
}

void poll_summary_job(App& app)
{
    SummaryJob& job = app.summary_job;
    if (!job.handle)
        return;
    for (SummaryEvent& event : take_events_noting_end(job.handle->events, summary_stopped_text, app.facts)) {
        std::visit(Overloaded{
                       [&](SummaryEvent::Download& download) { job.progress = std::move(download.progress); },
                       [&](SummaryEvent::Stage& stage) {
                           job.stage = std::move(stage.text);
                           job.progress.reset();
                       },
                       [&](SummaryEvent::Done& done) {
                           drop_job(job.handle, app.dropped_jobs);
                           job = SummaryJob{};
                           job.result = std::move(done.outcome);
                       },
                       [&](SummaryEvent::Failed& failed) {
                           drop_job(job.handle, app.dropped_jobs);
                           job = SummaryJob{};
                           job.error = std::move(failed.text);
                       },
                       [&](SummaryEvent::Cancelled&) {
                           drop_job(job.handle, app.dropped_jobs);
                           job = SummaryJob{};
                           job.error = AI_CANCELLED_TEXT;
                       },
                   },
                   event.value);
    }
}
