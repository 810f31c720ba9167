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

// The window words a cancel itself: each job's own sentence, never a failure
// text sent by the job.
TEST(JobPolling, ACancelEndsTheJobWithItsOwnSentence)
{
    AppDriver d;
    App& app = d.start();
    Sender<AnalysisEvent> analysis = feed(app.analysis_job.handle);
    Sender<SummaryEvent> summary = feed(app.summary_job.handle);
    analysis.send({A::Stage{"Extraction"}});
    analysis.send({A::Cancelled{}});
    summary.send({S::Cancelled{}});
    d.frame();
    EXPECT_FALSE(app.analysis_job.running());
    EXPECT_EQ(app.analysis_job.error, TRANSCRIPTION_CANCELLED_TEXT);
    EXPECT_EQ(app.analysis_job.stage, "");
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_EQ(app.summary_job.error, AI_CANCELLED_TEXT);
}

TEST(AnalysisJobPolling, DoneWithAutoSummarizeStartsTheFormattingInTheSameFrame)
{
    AppDriver d;
    App& app = d.start();
    app.config.auto_summarize = true;
    const fs::path video = d.temp.path() / "cours.mkv";
    app.analysis_job.target = video;
    Sender<AnalysisEvent> sender = feed(app.analysis_job.handle);
    sender.send({A::Done{outcome}});
    d.frame();
    EXPECT_FALSE(app.pending_summary);
    EXPECT_TRUE(app.summary_job.running());
    EXPECT_EQ(app.summary_job.stage, "Démarrage du résumé…");
    EXPECT_EQ(app.analysis_job.result, outcome);
}

TEST(JobPolling, AChannelClosedBeforeItsFinalEventGivesTheFixedText)
{
    AppDriver d;
    App& app = d.start();
    {
        Sender<AnalysisEvent> analysis = feed(app.analysis_job.handle);
        Sender<SummaryEvent> summary = feed(app.summary_job.handle);
        analysis.send({A::Stage{"Extraction"}});
        summary.send({S::Stage{"Mise en forme"}});
    } // both workers gone without a word
    d.frame();
    EXPECT_FALSE(app.analysis_job.running());
    EXPECT_EQ(app.analysis_job.error, "L'analyse s'est arrêtée de façon inattendue.");
    EXPECT_EQ(app.analysis_job.stage, "");
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_EQ(app.summary_job.error, "Le travail de l'IA s'est arrêté de façon inattendue.");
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
    d.frame();
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_FALSE(app.summary_job.progress);
    EXPECT_EQ(app.summary_job.stage, "");
    EXPECT_EQ(app.summary_job.result, (SummaryOutcome{"Chimie organique", "/v/c.txt"}));
    EXPECT_FALSE(app.pages.recordings.scanned_at);
}
