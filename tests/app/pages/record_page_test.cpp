/*
 * Tests the record page in two ways. Some tests draw the whole App through AppDriver and click by
 * label. Others draw record_page alone from plain records in RecordPageRecords, through a
 * RecordsFixture that collects the AppRequests it queues. These tests cover the quality and visio
 * tables, consent before a start, and blocking checks. They also cover the collapsible readiness
 * section and its fixes, the sound-test verdicts, and keeping a sound test and a recording apart.
 * Combos and fixes change the config only in memory; requests pile up in f.requests across clicks,
 * so counts are cumulative.
 */
#include "app/pages/record.h"

#include "app/pages/pages.h"
#include "app/widgets.h"
#include "records_fixture.h"
#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string file_text(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The detail is the title plus " : détail", e.g. row("Casque", Warning) has detail "Casque :
// détail" and, by default, no fix.
CheckRow row(const char* title, CheckLevel level, CheckFix fix = CheckFix::NoFix)
{
    return CheckRow{std::string(title) + " : détail", title, level, fix};
}

// The record page with the rows the system reading gives (the
// notifications warning always among them).
App& start_on_record_page(AppDriver& d)
{
    d.obs_exe = d.temp.path() / "obs";
    d.h.io().DisplaySize = ImVec2(820, 1600); // the whole page in view, so that every control takes clicks
    App& app = d.start();
    app.page = Page::Record;
    d.frame(); // the panels that size themselves take their place
    // The second frame lets the self-sizing panels settle before any click.
    d.frame();
    return app;
}

// Every record the record page reads and writes, plain, and the page drawn
// from them.
struct RecordPageRecords {
    // Fields are plain values that a test sets between show() calls; the next drawing reads them
    // fresh, and edits made by the page land back in them.
    RecordPageState page;
    Config config;
    RecState rec_state;
    SoundTest sound_test;
    Questions questions;
    std::optional<std::string> banner;
    std::optional<FinishedBanner> finished_banner;
    std::vector<std::string> notices;
    std::vector<CheckRow> checks;
    std::optional<fs::path> today_folder;
    AnalysisJob analysis;
    SummaryJob summary;
    // The fixture draws with f.draw and keeps every request pushed, in order, in f.requests.
    RecordsFixture f;

    RecordPageRecords()
    {
        f.draw = [this](Ui& ui, AppRequests& requests) {
            const TranscriptionPanelInputs panel{{}, nullptr, analysis, summary, config};
            const RecordPageInputs inputs{page,    config, rec_state, sound_test,   questions, banner,
                                          finished_banner, notices, false, checks, today_folder, panel};
            // Edits made by the page, such as the chosen quality or a section's state, go into the
            // fields above.
            record_page(ui, inputs, requests);
        };
    }
};

} // namespace

TEST(RecordSetup, TablesGiveTheShownTexts)
{
    // The exact combo labels are also the click targets used by later tests.
    EXPECT_EQ(quality_label(Quality::Economique, QualityLabelStyle::Combo), "Économique (environ 848 Mo par heure)");
    EXPECT_EQ(quality_label(Quality::Standard, QualityLabelStyle::Combo), "Standard (environ 1,97 Go par heure)");
    EXPECT_EQ(quality_label(Quality::Haute, QualityLabelStyle::Combo), "Haute qualité (environ 3,77 Go par heure)");
    EXPECT_EQ(choice_of(VisioKind::Zoom).note,
              "Le son de Zoom est enregistré seul, sans les notifications de l'ordinateur.");
    EXPECT_TRUE(choice_of(VisioKind::TeamsNouveau).note.starts_with("Avec la nouvelle version de Teams"));
    // These three visio choices end their note with the same untried-configuration sentence.
    for (VisioKind kind : {VisioKind::TeamsClassique, VisioKind::Discord, VisioKind::Autre})
        EXPECT_TRUE(choice_of(kind).note.ends_with("(Cette configuration n'a pas encore été essayée.)"));
}

TEST(RecordPage, StartButtonAsksForConsentWhenTheSettingsSaySo)
{
    AppDriver d;
    App& app = start_on_record_page(d);
    // With consent asked for by the default settings, a click opens the question instead of
    // starting.
    ASSERT_TRUE(d.click("Démarrer l'enregistrement"));
    EXPECT_TRUE(app.questions.consent);
    d.frame();
    EXPECT_TRUE(d.window_shown("Accord du formateur"));
}

TEST(RecordPage, ABlockingRowDisablesTheStartButton)
{
    AppDriver d;
    d.config = default_config();
    d.config->recordings_dir = d.temp.path() / "videos";
    // 10 000 bytes free makes the disk row blocking, so the start button is drawn disabled.
    d.free_bytes = [](const fs::path&) { return std::optional<uint64_t>(10'000); }; // far too little
    App& app = start_on_record_page(d);
    d.frame();
    EXPECT_TRUE(d.shows_text("Réglez d'abord les points rouges ci-dessous pour pouvoir démarrer."));
    // The disabled button is still found and clicked, but the click sets nothing, so no consent
    // question opens.
    ASSERT_TRUE(d.click("Démarrer l'enregistrement"));
    EXPECT_FALSE(app.questions.consent);
}

TEST(RecordPage, CombosChangeTheAppOnlyAndSaveNothing)
{
    AppDriver d;
    d.config = Config{};
    App& app = start_on_record_page(d);
    // start() writes config.json in the data folder; its text is read now to show later that
    // nothing saved it again.
    const fs::path config_file = *d.data_folder / "config.json";
    const std::string saved = file_text(config_file);
    d.frame();
    // The 3 h estimate is not 3 × the rounded hourly figure: 3 × 1,97 would read 5,91.
    EXPECT_TRUE(d.shows_text("≈ 5,92 Go pour 3 h"));

    ASSERT_TRUE(d.click("Qualité"));
    d.frame(); // the list takes its place
    ASSERT_TRUE(d.click("Économique (environ 848 Mo par heure)"));
    EXPECT_EQ(app.config.quality, Quality::Economique);
    d.frame();
    // 848 Mo × 3 = 2 544 Mo, shown as 2,54 Go.
    EXPECT_TRUE(d.shows_text("≈ 2,54 Go pour 3 h"));

    ASSERT_TRUE(d.click("Logiciel de visio"));
    d.frame();
    ASSERT_TRUE(d.click("Teams (nouvelle version)"));
    EXPECT_EQ(app.config.visio, VisioKind::TeamsNouveau);
    d.frame();
    EXPECT_TRUE(d.shows_text(choice_of(VisioKind::TeamsNouveau).note));

    // The file is unchanged byte for byte, so neither combo saved the config.
    EXPECT_EQ(file_text(config_file), saved);
}

TEST(RecordPage, TranscribeAtTheEndChangesTheSettingAndNotesTheDownload)
{
    AppDriver d;
    App& app = start_on_record_page(d);
    const char* note =
        "La première fois, les outils de transcription seront à télécharger : un bouton vous le proposera à la fin.";
    d.frame();
    EXPECT_FALSE(d.shows_text(note));
    ASSERT_TRUE(d.click("Transcrire à la fin de l'enregistrement"));
    EXPECT_TRUE(app.config.transcrire_apres_enregistrement);
    d.frame();
    // The note appears only once the option is ticked and the transcription tools are absent.
    EXPECT_TRUE(d.shows_text(note)); // no tools in an empty data folder
}

TEST(RecordPage, NewRecordingSectionOnlyWhileIdleOrFinished)
{
    RecordPageRecords r;
    r.checks = {row("Notifications", CheckLevel::Warning)}; // the checks open, with the headset box
    const fs::path video = "/videos/2025-03-01/cours.mp4";
    struct Case {
        RecState state;
        const char* shown;
        bool start_offered;
    };
    // Start is offered only in Idle and Finished; the headset box lives in the same section and
    // comes and goes with it.
    const Case cases[] = {
        {{RecState::Starting{"Démarrage…"}}, "Démarrage…", false},
        {{RecState::Stopping{}}, "Fin de l'enregistrement… ne fermez pas la fenêtre.", false},
        {{RecState::Finished{video}}, "Enregistrement terminé", true},
        {{RecState::Idle{}}, "Nouvel enregistrement", true},
    };
    for (const Case& c : cases) {
        r.rec_state = c.state;
        r.f.show();
        EXPECT_TRUE(r.f.shows(c.shown)) << c.shown;
        EXPECT_EQ(r.f.offers("Démarrer l'enregistrement"), c.start_offered) << c.shown;
        EXPECT_EQ(r.f.offers("J'utilise un casque avec micro"), c.start_offered) << c.shown;
    }
    // Drawing alone, with no click, queues no request.
    EXPECT_TRUE(r.f.requests.empty());
    r.rec_state.value = RecState::Finished{video};
    r.f.show();
    EXPECT_TRUE(r.f.shows(video.string()));
    ASSERT_TRUE(r.f.click("Ouvrir le dossier"));
    ASSERT_EQ(r.f.requests.size(), 1u);
    // The reveal request carries the finished video's path as given.
    EXPECT_EQ(r.f.pushed<RevealFile>().at(0).path, video);
}

// The section's title changes with the rows (warning vs ready), but its open or closed state is
// kept under one identity, so a close made under one title holds under the other.
TEST(ReadinessChecks, TitleAndGreenLineFollowTheRowsUnderOneIdentity)
{
    RecordPageRecords r;
    r.checks = {row("Casque", CheckLevel::Warning)};
    r.f.show();
    EXPECT_FALSE(r.f.shows("Tout est prêt pour enregistrer."));
    EXPECT_TRUE(r.f.offers("Vérifications avant de démarrer"));
    EXPECT_TRUE(r.f.shows("Casque")); // open at first

    r.checks = {row("Casque", CheckLevel::Ready)};
    r.f.show();
    EXPECT_TRUE(r.f.shows("Tout est prêt pour enregistrer."));
    EXPECT_TRUE(r.f.offers("Voir les vérifications"));
    EXPECT_TRUE(r.f.shows("Casque")); // still open: one section whatever its title

    // Clicking the header closes it; with a warning back, it stays closed rather than reopening.
    ASSERT_TRUE(r.f.click("Voir les vérifications"));
    r.checks = {row("Casque", CheckLevel::Warning)};
    r.f.show();
    EXPECT_FALSE(r.f.shows("Casque")); // closed by the user, and kept closed
}

// With no rows, everything counts as ready and the section starts closed, so the headset box
// inside it is not drawn.
TEST(ReadinessChecks, AnEmptyListIsAllReadyAndClosedAtFirst)
{
    RecordPageRecords r;
    r.f.show();
    EXPECT_TRUE(r.f.shows("Tout est prêt pour enregistrer."));
    EXPECT_TRUE(r.f.offers("Voir les vérifications"));
    EXPECT_FALSE(r.f.offers("J'utilise un casque avec micro"));
}

TEST(ReadinessChecks, FixesSwitchToEconomicQualityAndOpenTheNotificationSettings)
{
    RecordPageRecords r;
    r.checks = {row("Espace disque", CheckLevel::Blocking, CheckFix::EconomicQuality),
                row("Notifications", CheckLevel::Warning, CheckFix::NotificationSettings)};
    r.f.show();
    // The notification fix only queues a request; it changes nothing in the records.
    ASSERT_TRUE(r.f.click("Ouvrir les réglages"));
    ASSERT_EQ(r.f.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<OpenNotificationSettings>(r.f.requests[0]));
    // The disk fix sets the quality in place, then queues a refresh; the first request is still
    // there, so there are now two.
    ASSERT_TRUE(r.f.click("Choisir la qualité économique"));
    EXPECT_EQ(r.config.quality, Quality::Economique);
    ASSERT_EQ(r.f.requests.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<RefreshChecks>(r.f.requests[1])); // in memory until the next save
}

TEST(SoundTest, ShowsTheVerdictsAndReplaysTheTest)
{
    RecordPageRecords r;
    r.f.show();
    // The sound-test section starts closed; opening it shows the test button, and replay stays
    // hidden until a test file exists.
    EXPECT_FALSE(r.f.offers("Faire un essai de 10 secondes")); // closed at first
    ASSERT_TRUE(r.f.click("Essai du son (10 secondes)"));
    r.f.show();
    EXPECT_TRUE(r.f.offers("Faire un essai de 10 secondes"));
    EXPECT_FALSE(r.f.offers("Réécouter l'essai")); // no test yet

    const char* mic_heard = "Votre micro a bien été entendu.";
    const char* mic_unheard =
        "Votre micro n'a pas été entendu : parlez plus fort ou vérifiez qu'il est branché et non coupé.";
    const char* meeting_heard = "Le son de la réunion a bien été entendu.";
    const char* meeting_unheard =
        "Aucun son de la réunion entendu : lancez un son ou vérifiez le volume (c'est normal si personne ne parle).";
    struct Case {
        bool mic;
        bool meeting;
        const char* mic_text;
        const char* meeting_text;
    };
    const Case cases[] = {
        {true, true, mic_heard, meeting_heard},
        {true, false, mic_heard, meeting_unheard},
        {false, true, mic_unheard, meeting_heard},
        {false, false, mic_unheard, meeting_unheard},
    };
    // A file must be set for the verdicts and the replay button to be drawn.
    r.sound_test.file = "/tmp/vardelis-essai/essai.mkv";
    for (const Case& c : cases) {
        r.sound_test.mic_heard = c.mic;
        r.sound_test.meeting_heard = c.meeting;
        r.f.show();
        EXPECT_TRUE(r.f.shows(c.mic_text));
        EXPECT_TRUE(r.f.shows(c.meeting_text));
        // Only one of each pair of verdicts is drawn, chosen by its flag.
        EXPECT_FALSE(r.f.shows(c.mic ? mic_unheard : mic_heard));
        EXPECT_FALSE(r.f.shows(c.meeting ? meeting_unheard : meeting_heard));
    }
    EXPECT_TRUE(r.f.requests.empty());
    ASSERT_TRUE(r.f.click("Réécouter l'essai"));
    ASSERT_EQ(r.f.requests.size(), 1u);
    // Replay opens the test file itself, not its folder.
    EXPECT_EQ(r.f.pushed<OpenFile>().at(0).path, *r.sound_test.file);
}

// A recording and a sound test never overlap: the sound test started while
// the consent question is open closes it, a start asked meanwhile changes
// nothing (the worker would drop it), and the test ends as a test.
TEST(SoundTest, AStartedTestClosesTheConsentQuestionAndRunsAlone)
{
    AppDriver d;
    d.config = default_config();
    d.config->recordings_dir = d.temp.path() / "videos";
    // Transcription after recording is on, to show further down that a sound test does not trigger
    // it.
    d.config->transcrire_apres_enregistrement = true;
    App& app = start_on_record_page(d);
    d.h.io().DisplaySize = ImVec2(820, 2400); // the question's window below every control of the page
    ASSERT_TRUE(d.click("Démarrer l'enregistrement"));
    d.frame();
    ASSERT_TRUE(d.window_shown("Accord du formateur"));
    ASSERT_TRUE(d.click("Essai du son (10 secondes)"));
    ASSERT_TRUE(d.click("Faire un essai de 10 secondes"));
    // Starting the test sends one Start command flagged as a sound test, and the frame after it
    // closes the open consent question.
    std::vector<RecorderCommand> sent = d.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    const auto* start = std::get_if<RecorderCommand::Start>(&sent[0].value);
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->request.sound_test);
    d.frame();
    EXPECT_FALSE(d.window_shown("Accord du formateur"));
    EXPECT_FALSE(d.shows_control("Oui, démarrer"));

    // A start asked for during the test sends no command and leaves the Starting state and its
    // text as they were.
    app.start_recording(false);
    EXPECT_TRUE(d.take_commands().empty());
    EXPECT_TRUE(app.sound_test.running);
    const auto* starting = get_if<RecState::Starting>(app.rec_state);
    ASSERT_TRUE(starting);
    EXPECT_EQ(starting->text, "Démarrage…");

    RecordingStatus status;
    status.levels = InputLevels{-20.0f, -20.0f, std::nullopt};
    ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Status{status}}));
    // A status with the microphone and meeting levels heard, then Finished, as the recorder would
    // send for the test.
    ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Finished{d.temp.path() / "essai.mkv"}}));
    d.frame();
    // A sound test ends in Idle, not Finished: the file goes to the sound test, and no analysis
    // job starts, despite the setting above.
    EXPECT_TRUE(is<RecState::Idle>(app.rec_state));
    EXPECT_EQ(app.sound_test.file, d.temp.path() / "essai.mkv");
    EXPECT_TRUE(app.sound_test.mic_heard);
    EXPECT_FALSE(app.analysis_job.running());
}
