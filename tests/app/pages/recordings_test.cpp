/*
 * Tests for the recordings list page. Each test writes session records, and the videos and text
 * files beside them, into dated folders under a temporary recordings folder, then draws the page
 * through the fixture's `draw`. It checks the labels and buttons the headless UI recorded. Listing
 * runs off the frame, so `list` draws once to start it, waits for the page facts to go idle, then
 * draws again to show the result. Clicks are judged by the driver's `opened` and `revealed` lists,
 * the app's page and transcribe path, and the jobs' cancel flags. The timing tests move the
 * driver's clock with `advance`.
 */
#include "app/pages/pages.h"

#include "page_fixture.h"
#include "session/session.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Builds a finished session with fixed quality and visio. `file` is set to name + ".mp4" only when
// `with_file` is true, so passing false gives a session whose video is absent, as "e_sans_video"
// below.
SessionRecord finished(std::string name, std::string started_at, bool with_file = true)
{
    SessionRecord record;
    // `name` is copied rather than moved because it is still needed to build the video's file name
    // below.
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = std::move(started_at);
    record.state = SessionState::Finished;
    if (with_file)
        record.file = name + ".mp4";
    return record;
}

// The limit picks what is drawn. The default 200 draws the whole page through
// show_recordings_page. Any other value draws only recordings_list with that row limit, from the
// latest listing facts, so a test can see fewer rows drawn than were listed.
struct RecordingsFixture : PageFixture {
    fs::path dir;

    explicit RecordingsFixture(size_t limit = 200)
    {
        d.start();
        dir = d.temp.path() / "videos";
        // Set before any frame is drawn, so the very first listing reads this folder.
        app().config.recordings_dir = dir;
        draw = [this, limit] {
            if (limit == 200)
                show_recordings_page(app());
            else
                recordings_list(*app().ui, app().facts.recordings.latest(), app().requests, limit);
        };
    }

    fs::path day(const std::string& date) const { return dir / date; }

    void add(const std::string& date, const SessionRecord& record)
    {
        // An ASSERT inside a void helper returns only from `add`: a failed write skips the video
        // but the test goes on and fails later.
        ASSERT_TRUE(write_session_file(day(date), record));
        if (record.file)
            write_file_text(day(date) / *record.file, "video");
    }

    // A frame that starts a listing, the listing's end, then a frame that takes it.
    void list()
    {
        show();
        // Up to ten seconds for the listing to finish; the second `show` then draws its rows.
        ASSERT_TRUE(wait_page_facts_idle(app().facts, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        show();
    }

    const std::vector<RecordingRow>& rows() { return app().facts.recordings.latest()->recordings; }
    std::optional<AppClock::time_point> listed_at() const
    {
        // The time the Recordings fact was last asked for, indexed by its PageFact value. The
        // timing test compares it across frames to tell whether a frame started a new listing.
        return d.app->facts.asks[static_cast<size_t>(PageFact::Recordings)].asked_at;
    }
};

} // namespace

// Rows come newest first by `started_at`. The transcript (.json), guide (.index.md) and titled
// text (.txt) beside each video decide its line and buttons.
TEST(RecordingsList, RowsShowDateStateTitleAndTheButtonsTheirStateAllows)
{
    RecordingsFixture f;
    // Newest first: e, c, b, a, then d whose date cannot be read.
    f.add("2025-03-01", finished("a_brut", "2025-03-01T09:00:00+01:00"));
    f.add("2025-03-01", finished("b_transcrit", "2025-03-01T10:00:00+01:00"));
    // A .json beside the video is what makes the row read "transcrit".
    write_file_text(f.day("2025-03-01") / "b_transcrit.json", "{}");
    f.add("2025-03-01", finished("c_guide", "2025-03-01T23:30:00+01:00"));
    write_file_text(f.day("2025-03-01") / "c_guide.json", "{}");
    write_file_text(f.day("2025-03-01") / "c_guide.index.md", "# Guide\n");
    // The text's first line "# Point d'équipe" gives the title shown on the row, and the "Texte"
    // button.
    write_file_text(f.day("2025-03-01") / "c_guide.txt", "# Point d'équipe\n\n[00:00:01] Moi : bonjour\n");
    SessionRecord cut = finished("d_coupe", "pas une date");
    // Left in the Recording state, this session is shown as interrupted rather than finished.
    cut.state = SessionState::Recording;
    f.add("2025-03-02", cut);
    f.add("2025-03-02", finished("e_sans_video", "2025-03-02T08:00:00+00:00", false));

    f.list();
    EXPECT_TRUE(f.shows("Enregistrements"));
    EXPECT_TRUE(f.offers("Ouvrir le dossier des enregistrements"));
    ASSERT_EQ(f.rows().size(), 5u);
    EXPECT_TRUE(f.shows("01/03/2025 09:00 · non transcrit"));
    EXPECT_TRUE(f.shows("01/03/2025 10:00 · transcrit"));
    // 23:30 at +01:00 is 22:30 UTC; the row keeps the offset written in the date, so it still
    // reads 01/03 at 23:30.
    EXPECT_TRUE(f.shows("01/03/2025 23:30 · transcrit · Point d'équipe")) << "in the date's own offset";
    EXPECT_TRUE(f.shows(" · interrompu"));
    EXPECT_TRUE(f.shows("02/03/2025 08:00 · non transcrit"));

    // The buttons of each row, by what they do when clicked.
    const auto labels = [&] {
        std::vector<std::string> drawn;
        // The probe lists items in drawing order, so this vector also checks the order of the
        // rows.
        for (const ProbedItem& item : f.d.h.ui.probe.items)
            drawn.push_back(item.label);
        return drawn;
    }();
    const std::vector<std::string> expected{
        "Ouvrir le dossier des enregistrements",
        "Dossier",                   // e: no video, only its folder
        "Dossier", "Index", "Texte", // c: guide and formatted text
        "Dossier", "Mettre en forme", // b: transcribed, no guide
        "Dossier", "Transcrire",     // a
        "Dossier", "Transcrire",     // d, last for its unreadable date: interrupted, its video kept
    };
    EXPECT_EQ(labels, expected);
}

// A row offers "Texte", and shows the title, only when the formatted text
// has a title ("# " then a title on its first line); any other text offers
// "Mettre en forme". A guide is there when it is a regular file, reached
// through a link or not, as the transcript itself.
TEST(RecordingsList, TheTextButtonAndTheTitleFollowTheTextsTitle)
{
    // Each case varies the text's first line, and whether the guide is a plain file or a symbolic
    // link to one. It gives the second line and the row buttons expected.
    struct Case {
        std::string name;
        std::string first_line;
        bool guide_linked;
        std::string second_line;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"titled", "# Bilan", false, "01/03/2025 09:00 · transcrit · Bilan", {"Index", "Texte"}},
        {"lone hash", "# ", false, "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}},
        {"no blank after the hash", "#Bilan", false, "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}},
        {"no hash", "Bilan", false, "01/03/2025 09:00 · transcrit", {"Index", "Mettre en forme"}},
        {"guide through a link", "# Bilan", true, "01/03/2025 09:00 · transcrit · Bilan", {"Index", "Texte"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingsFixture f;
        f.add("2025-03-01", finished("cours", "2025-03-01T09:00:00+01:00"));
        const fs::path day = f.day("2025-03-01");
        write_file_text(day / "cours.json", "{}");
        write_file_text(day / "cours.txt", c.first_line + "\n\n[00:00:01] Moi : bonjour\n");
        if (c.guide_linked) {
            write_file_text(day / "guide-range.md", "# Guide\n");
            // The link points to a regular file, so the guide counts as present, just as a plain
            // file would.
            fs::create_symlink(day / "guide-range.md", day / "cours.index.md");
        } else {
            write_file_text(day / "cours.index.md", "# Guide\n");
        }
        f.list();
        EXPECT_TRUE(f.shows(c.second_line));
        std::vector<std::string> buttons;
        // The folder buttons are dropped, leaving only the buttons that depend on the text and the
        // guide.
        for (const ProbedItem& item : f.d.h.ui.probe.items)
            if (item.label != "Dossier" && item.label != "Ouvrir le dossier des enregistrements")
                buttons.push_back(item.label);
        EXPECT_EQ(buttons, c.buttons);
    }
}

TEST(RecordingsList, ButtonsRevealOpenOrGoToTheTranscribePage)
{
    RecordingsFixture f;
    // "ancien" has a transcript and a guide. "sans_video" is newer, so it is drawn first, and
    // "ancien" is the last row drawn.
    f.add("2025-03-01", finished("ancien", "2025-03-01T09:00:00+01:00"));
    write_file_text(f.day("2025-03-01") / "ancien.json", "{}");
    write_file_text(f.day("2025-03-01") / "ancien.index.md", "# Guide\n");
    f.add("2025-03-02", finished("sans_video", "2025-03-02T09:00:00+01:00", false));
    f.list();

    // The last row drawn answers a label shared by several rows.
    ASSERT_TRUE(f.click("Index"));
    ASSERT_TRUE(f.click("Dossier"));
    // "Index" opens the guide file. "Dossier" on a row with a video reveals the video itself, not
    // its folder.
    EXPECT_EQ(f.d.opened, std::vector<fs::path>{f.day("2025-03-01") / "ancien.index.md"});
    EXPECT_EQ(f.d.revealed, std::vector<fs::path>{f.day("2025-03-01") / "ancien.mp4"});
    ASSERT_TRUE(f.click("Ouvrir le dossier des enregistrements"));
    // The header button reveals the recordings folder itself.
    EXPECT_EQ(f.d.revealed.back(), f.dir);

    // "Mettre en forme" cancels a formatting still running before forgetting it.
    std::optional<Sender<SummaryEvent>> job_end;
    {
        // The test keeps the sender, so the job reads as running until the click.
        auto [sender, receiver] = make_channel<SummaryEvent>();
        job_end.emplace(std::move(sender));
        f.app().summary_job.handle = JobHandle<SummaryEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    }
    // This copy is checked after the click, so raising the handle's flag must show through it.
    const CancelFlag flag = f.app().summary_job.handle->cancel;
    ASSERT_TRUE(f.click("Mettre en forme"));
    EXPECT_TRUE(flag.is_raised());
    EXPECT_FALSE(f.app().summary_job.running());
    EXPECT_EQ(f.app().page, Page::Transcribe);
    EXPECT_EQ(f.app().pages.transcribe_path, (f.day("2025-03-01") / "ancien.mp4").string());
}

TEST(RecordingsList, TranscribeCancelsARunningTranscriptionAndResetsItsRecord)
{
    // Limit 5 draws only the list, as the page's list part.
    RecordingsFixture f(5);
    f.add("2025-03-01", finished("cours", "2025-03-01T09:00:00+01:00"));
    f.list();
    std::optional<Sender<AnalysisEvent>> job_end;
    {
        auto [sender, receiver] = make_channel<AnalysisEvent>();
        job_end.emplace(std::move(sender));
        f.app().analysis_job.handle = JobHandle<AnalysisEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    }
    // A stage is set so that the check below can see the record reset.
    f.app().analysis_job.stage = "Extraction du son…";
    const CancelFlag flag = f.app().analysis_job.handle->cancel;
    ASSERT_TRUE(f.click("Transcrire"));
    EXPECT_TRUE(flag.is_raised());
    EXPECT_FALSE(f.app().analysis_job.running());
    EXPECT_EQ(f.app().analysis_job.stage, "");
    EXPECT_EQ(f.app().pages.transcribe_path, (f.day("2025-03-01") / "cours.mp4").string());
    EXPECT_EQ(f.app().page, Page::Transcribe);
}

// The first listing finds no sessions. Files written afterwards are seen only once three seconds
// have passed since that listing, or when a job's end asks for the list again.
TEST(RecordingsList, ListsOffTheFrameAtMostEveryThreeSeconds)
{
    RecordingsFixture f(5);
    f.list();
    EXPECT_TRUE(f.shows("Aucun enregistrement pour le moment."));

    // Seven sessions, s0 to s6, one per day; s6 is the newest.
    for (int i = 0; i < 7; ++i) {
        const std::string date = "2025-03-0" + std::to_string(i + 1);
        f.add(date, finished("s" + std::to_string(i), date + "T09:00:00+01:00"));
    }
    const auto listed_at = f.listed_at();
    // At 2999 ms no new listing starts: the ask time stays the same and the rows stay empty.
    f.d.advance(std::chrono::milliseconds(2999));
    f.show();
    EXPECT_EQ(f.listed_at(), listed_at) << "not due yet";
    EXPECT_FALSE(f.app().facts.recordings.busy());
    EXPECT_TRUE(f.rows().empty());

    // The last millisecond makes three seconds, so this frame starts a listing.
    f.d.advance(std::chrono::milliseconds(1));
    f.list();
    ASSERT_EQ(f.rows().size(), 7u) << "the listing takes more than the home page shows";
    EXPECT_EQ(f.rows().front().session.record.name, "s6");
    size_t rows = 0;
    // Counting "Dossier" buttons counts drawn rows: 5, the fixture's limit, out of 7 listed.
    for (const ProbedItem& item : f.d.h.ui.probe.items)
        rows += item.label == "Dossier";
    EXPECT_EQ(rows, 5u);

    // A job's end asks for the list again: the next frame lists again.
    write_file_text(f.day("2025-03-07") / "s6.json", "{}");
    write_file_text(f.day("2025-03-07") / "s6.txt", "# Bilan\n");
    // JobEnded asks for a listing at once, without waiting for the three seconds.
    raise_fact_trigger(f.app().facts, FactTrigger::JobEnded);
    f.list();
    EXPECT_TRUE(f.shows("07/03/2025 09:00 · transcrit · Bilan"));
}

TEST(RecordingsList, OnlyTheFirstListingAndOneAskedForWakeTheWindow)
{
    RecordingsFixture f;
    // A listing's repaint request comes before the runner goes idle, so each
    // check below sees it or its absence.
    (void)f.d.wait_for_repaint(std::chrono::milliseconds(0));
    f.list();
    EXPECT_TRUE(f.d.wait_for_repaint(std::chrono::milliseconds(0))) << "the first listing";

    // Three seconds later a routine listing is due, but it must not wake the window.
    f.d.advance(std::chrono::seconds(3));
    f.list();
    EXPECT_FALSE(f.d.wait_for_repaint(std::chrono::milliseconds(0))) << "a routine refresh";

    raise_fact_trigger(f.app().facts, FactTrigger::JobEnded);
    f.list();
    EXPECT_TRUE(f.d.wait_for_repaint(std::chrono::milliseconds(0))) << "a listing asked for";
}

TEST(RecordingsList, NoFolderMeansAnEmptyListAndNoFolderButton)
{
    RecordingsFixture f;
    // A relative path counts as no folder: nothing is listed and the header's folder button is not
    // drawn.
    f.app().config.recordings_dir = fs::path("relatif");
    f.list();
    EXPECT_TRUE(f.shows("Aucun enregistrement pour le moment."));
    EXPECT_FALSE(f.offers("Ouvrir le dossier des enregistrements"));
}
