// The transcription and AI formatting records, drained every frame: the
// events that arrived since the last frame are handled together, in order,
// up to the job's final event.
#include "app/app_steps.h"

#include "app/app.h"
#include "app/overloaded.h"
#include <utility>
#include <variant>
#include <vector>

namespace {

// Takes the waiting events without waiting, up to and including a final one
// (Done or Failed); a channel closed before its final event gives Failed with
// `closed_text`, the job having stopped abnormally. A final event moves
// `jobs_generation`: what the job wrote is read again.
template <typename Event>
std::vector<Event> take_job_events(Receiver<Event>& events, const char* closed_text, uint64_t& jobs_generation)
{
    std::vector<Event> taken;
    while (true) {
        Event event;
        const ReceiveStatus status = events.poll(event);
        if (status == ReceiveStatus::Empty)
            break;
        if (status == ReceiveStatus::Closed)
            event = Event{typename Event::Failed{closed_text}};
        const bool last = event.template is<typename Event::Done>() || event.template is<typename Event::Failed>();
        if (last)
            ++jobs_generation;
        taken.push_back(std::move(event));
        if (last)
            break;
    }
    return taken;
}

} // namespace

void poll_analysis_job(App& app)
{
    AnalysisJob& job = app.analysis_job;
    if (!job.handle)
        return;
    for (AnalysisEvent& event : take_job_events(job.handle->events, analysis_stopped_text, app.jobs_generation)) {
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
                           job = AnalysisJob{};
                           job.result = std::move(done.outcome);
                           job.target = std::move(target);
                       },
                       [&](AnalysisEvent::Failed& failed) {
                           job = AnalysisJob{};
                           job.error = std::move(failed.text);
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
    for (SummaryEvent& event : take_job_events(job.handle->events, summary_stopped_text, app.jobs_generation)) {
        std::visit(Overloaded{
                       [&](SummaryEvent::Download& download) { job.progress = std::move(download.progress); },
                       [&](SummaryEvent::Stage& stage) {
                           job.stage = std::move(stage.text);
                           job.progress.reset();
                       },
                       [&](SummaryEvent::Done& done) {
                           job = SummaryJob{};
                           job.result = std::move(done.outcome);
                           // The list shows the new title at its next frame.
                           app.pages.recordings.scanned_at.reset();
                       },
                       [&](SummaryEvent::Failed& failed) {
                           job = SummaryJob{};
                           job.error = std::move(failed.text);
                       },
                   },
                   event.value);
    }
}
