// The job records as the frames drain them, with channels the test feeds.
#include "app/app.h"

#include "analysis/cancelled_texts.h"

#include "support/app_driver.h"
#include "support/recorded_session.h"

#include <variant>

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

TEST(SummaryJobPolling, ProgressThenDoneKeepsTheResult)
{
    AppDriver d;
    App& app = d.start();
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
}

// Whatever its ending, a job's final event shows in the frames that follow
// it, with the window's clock standing still: the list says what the job
// wrote (a cancel after the transcript files also leaves them), and a
// transcription done with the automatic formatting on starts it at once.
TEST(JobPolling, AFinalEventShowsInTheFramesThatFollowIt)
{
    enum class Job { Transcription, Formatting };
    struct Case {
        std::string name;
        Job job;
        std::variant<AnalysisEvent, SummaryEvent> ending;
        bool auto_summarize;
        std::string row; // the row's second line afterwards
        std::vector<std::string> buttons; // its buttons, right to left after "Dossier"
        bool formatting_started;
    };
    const std::vector<Case> cases = {
        {"transcription done", Job::Transcription, A{A::Done{outcome}}, false,
         "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}, false},
        {"transcription failed", Job::Transcription, A{A::Failed{"Échec"}}, false,
         "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}, false},
        {"transcription cancelled", Job::Transcription, A{A::Cancelled{}}, false,
         "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}, false},
        {"transcription done, formatting after it", Job::Transcription, A{A::Done{outcome}}, true,
         "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}, true},
        {"formatting done", Job::Formatting, S{S::Done{{"Bilan", "/v/c.txt"}}}, false,
         "01/03/2025 09:00 · transcrit · Bilan", {"Index", "Texte"}, false},
        {"formatting cancelled", Job::Formatting, S{S::Cancelled{}}, false,
         "01/03/2025 09:00 · transcrit · Bilan", {"Index", "Texte"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        const fs::path day = d.use_recordings_folder() / "2025-03-01";
        d.config->auto_summarize = c.auto_summarize;
        const fs::path video = write_finished_recording(day, "cours");
        App& app = d.start();
        app.page = Page::Recordings;
        d.frame();
        d.frame();
        ASSERT_TRUE(d.shows_text("01/03/2025 09:00 · non transcrit"));

        std::optional<Sender<AnalysisEvent>> analysis;
        std::optional<Sender<SummaryEvent>> summary;
        if (c.job == Job::Transcription) {
            analysis = feed(app.analysis_job.handle);
            app.analysis_job.target = video;
        } else {
            write_file_text(day / "cours.json", "{}");
            write_file_text(day / "cours.index.md", "# Guide\n");
            summary = feed(app.summary_job.handle);
        }
        d.frame();
        // What the job wrote before its end.
        write_file_text(day / "cours.json", "{}");
        write_file_text(day / "cours.index.md", "# Guide\n");
        if (c.job == Job::Formatting)
            write_file_text(day / "cours.txt", "# Bilan\n");
        if (const auto* event = std::get_if<AnalysisEvent>(&c.ending))
            analysis->send(*event);
        else
            summary->send(std::get<SummaryEvent>(c.ending));
        d.frame();
        if (c.formatting_started) {
            // Started in this frame: the panel shows its first stage, unless
            // the job has already ended (the row's recording has no text to
            // format), which the same frame then shows in its own words.
            if (app.summary_job.running())
                EXPECT_EQ(app.summary_job.stage, "Démarrage du résumé…");
            else
                EXPECT_EQ(app.summary_job.error, "Pas de transcription pour cet enregistrement : transcrivez-le d'abord.");
        } else {
            EXPECT_FALSE(app.summary_job.running());
        }
        EXPECT_FALSE(app.pending_summary);
        d.frame();
        EXPECT_TRUE(d.shows_text(c.row));
        // The row's buttons come after the page's folder button.
        std::vector<std::string> buttons;
        bool in_rows = false;
        for (const ProbedItem& item : d.h.ui.probe.items) {
            if (in_rows && item.label != "Dossier")
                buttons.push_back(item.label);
            in_rows = in_rows || item.label == "Ouvrir le dossier des enregistrements";
        }
        EXPECT_EQ(buttons, c.buttons);
    }
}
