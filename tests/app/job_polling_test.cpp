// The job records as the frames drain them, with channels the test feeds.
#include "app/app.h"

#include "analysis/cancelled_texts.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using A = AnalysisEvent;
using S = SummaryEvent;

template <typename Event>
Sender<Event> feed(std::optional<JobHandle<Event>>& handle)
{
    auto [sender, receiver] = make_channel<Event>();
    handle = JobHandle<Event>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    return std::move(sender);
}

const AnalysisOutcome outcome{video_files("/v/c.mkv"), 12, 3};

} // namespace

TEST(AnalysisJobPolling, ProgressEventsOfOneFrameAreHandledInOrder)
{
    struct Case {
        std::vector<AnalysisEvent> events;
        std::string stage;
        std::optional<uint8_t> percent;
        bool progress;
    };
    const DownloadProgress download{"FFmpeg", 10, 100};
    const Case cases[] = {
        {{{A::Stage{"Extraction"}}, {A::Percent{40}}, {A::Stage{"Reconnaissance"}}}, "Reconnaissance", {}, false},
        {{{A::Stage{"Reconnaissance"}}, {A::Percent{40}}}, "Reconnaissance", 40, false},
        {{{A::Download{download}}, {A::Download{download}}, {A::Stage{"Extraction"}}}, "Extraction", {}, false},
        {{{A::Stage{"Installation"}}, {A::Download{download}}}, "Installation", {}, true},
    };
    for (const Case& c : cases) {
        AppDriver d;
        App& app = d.start();
        Sender<AnalysisEvent> sender = feed(app.analysis_job.handle);
        for (const AnalysisEvent& event : c.events)
            sender.send(event);
        d.frame();
        EXPECT_TRUE(app.analysis_job.running());
        EXPECT_EQ(app.analysis_job.stage, c.stage);
        EXPECT_EQ(app.analysis_job.percent, c.percent);
        EXPECT_EQ(app.analysis_job.progress.has_value(), c.progress);
    }
}

TEST(AnalysisJobPolling, DoneKeepsTheTargetAndNothingAfterItIsHandled)
{
    AppDriver d;
    App& app = d.start();
    app.analysis_job.target = "/v/c.mkv";
    Sender<AnalysisEvent> sender = feed(app.analysis_job.handle);
    const CancelFlag cancel = app.analysis_job.handle->cancel;
    sender.send({A::Stage{"Fin"}});
    sender.send({A::Done{outcome}});
    sender.send({A::Stage{"après la fin"}});
    d.frame();
    EXPECT_FALSE(app.analysis_job.running());
    EXPECT_EQ(app.analysis_job.result, outcome);
    EXPECT_EQ(app.analysis_job.target, fs::path("/v/c.mkv"));
    EXPECT_EQ(app.analysis_job.stage, "");
    EXPECT_FALSE(app.analysis_job.error);
    EXPECT_FALSE(app.pending_summary); // auto_summarize is off
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_FALSE(sender.send({A::Stage{"plus personne"}}));
    EXPECT_TRUE(cancel.is_raised()); // harmless once the job has ended

    // A later failure replaces the earlier result.
    app.analysis_job.target = "/v/d.mkv";
    sender = feed(app.analysis_job.handle);
    sender.send({A::Failed{"Échec de l'extraction."}});
    d.frame();
    EXPECT_FALSE(app.analysis_job.result);
    EXPECT_FALSE(app.analysis_job.target);
    EXPECT_EQ(app.analysis_job.error, "Échec de l'extraction.");
}

// The window words these endings itself: a job stopped abnormally (its
// channel closed before its final event) and a cancel, each job with its
// own sentence.
TEST(JobPolling, EndingsWithoutASentenceGetTheWindowsOwn)
{
    struct Case {
        std::string name;
        bool cancelled; // else both workers go without a word
        std::string analysis_text;
        std::string summary_text;
    };
    const Case cases[] = {
        {"closed", false, "L'analyse s'est arrêtée de façon inattendue.",
         "Le travail de l'IA s'est arrêté de façon inattendue."},
        {"cancelled", true, TRANSCRIPTION_CANCELLED_TEXT, AI_CANCELLED_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        App& app = d.start();
        {
            Sender<AnalysisEvent> analysis = feed(app.analysis_job.handle);
            Sender<SummaryEvent> summary = feed(app.summary_job.handle);
            analysis.send({A::Stage{"Extraction"}});
            summary.send({S::Stage{"Mise en forme"}});
            if (c.cancelled) {
                analysis.send({A::Cancelled{}});
                summary.send({S::Cancelled{}});
            }
        }
        d.frame();
        EXPECT_FALSE(app.analysis_job.running());
        EXPECT_EQ(app.analysis_job.error, c.analysis_text);
        EXPECT_EQ(app.analysis_job.stage, "");
        EXPECT_FALSE(app.summary_job.running());
        EXPECT_EQ(app.summary_job.error, c.summary_text);
    }
}

TEST(SummaryJobPolling, DoneMarksTheRecordingsListForARescan)
{
    AppDriver d;
    App& app = d.start();
    app.pages.recordings.scanned_at = d.clock;
    Sender<SummaryEvent> sender = feed(app.summary_job.handle);
    sender.send({S::Download{{"Modèle", 1, 2}}});
    d.frame();
    EXPECT_TRUE(app.summary_job.progress);
    sender.send({S::Stage{"Titre"}});
    sender.send({S::Done{{"Chimie organique", "/v/c.txt"}}});
    d.advance(std::chrono::seconds(1)); // the list is not due by time yet
    d.frame();
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_FALSE(app.summary_job.progress);
    EXPECT_EQ(app.summary_job.stage, "");
    EXPECT_EQ(app.summary_job.result, (SummaryOutcome{"Chimie organique", "/v/c.txt"}));
    EXPECT_EQ(app.pages.recordings.scanned_at, d.clock) << "listed again in the same frame";
}
