/*
 * Drives whole App frames through the headless driver to check which screen is drawn. Before OBS
 * is known, a preparation card stands in for every page. Once OBS is known, the page chosen in
 * app.page is drawn, except that an active recording forces the record page. Every page is drawn
 * under each recording state and both themes, and at the smallest window and largest zoom. There,
 * layout_faults inspects what the widget probe gathered. Tests set App fields directly between
 * frames, and the next d.frame() draws from them.
 */
#include "app/pages/pages.h"

#include "app/app_steps.h"
#include "support/app_driver.h"
#include "support/layout_check.h"
#include "theme/theme.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The settings page is drawn once per tab in the fit test, so every tab is listed here.
const std::vector<SettingsTab> ALL_SETTINGS_TABS{SettingsTab::General,   SettingsTab::Display,
                                                 SettingsTab::Audio,     SettingsTab::Recording,
                                                 SettingsTab::Transcription, SettingsTab::Hotkeys,
                                                 SettingsTab::About};

// An App that knows an OBS, so that its pages are drawn.
App& start_with_obs(AppDriver& d)
{
    // start_with_obs only points obs_exe at this path, then starts the App; the tests below then
    // expect pages to be drawn, not the preparation card.
    d.obs_exe = d.temp.path() / "obs" / "obs";
    return d.start();
}

} // namespace

TEST(ObsPreparationScreen, StandsAloneAndStartsOneInstallationByItself)
{
    AppDriver d;
    d.data_folder.reset(); // an installation without a data folder fails at once, offline
    App& app = d.start();
    d.frame();
    // The first frame with no OBS starts the installation without any click.
    EXPECT_TRUE(app.obs_install.auto_started);
    EXPECT_TRUE(d.shows_text("Préparation de Morvela"));
    EXPECT_TRUE(d.shows_text("Téléchargement : environ 224 Mo."));
    EXPECT_FALSE(d.shows_control("Nouvel enregistrement")); // no page under the card

    // Setting the error by hand stands for a failed installation; the card then offers a retry
    // button instead of the plain download button.
    app.obs_install.error = "Dossier de données introuvable : impossible d'installer OBS.";
    d.frame();
    EXPECT_TRUE(d.shows_text("Dossier de données introuvable : impossible d'installer OBS."));
    EXPECT_TRUE(d.shows_control("Réessayer le téléchargement"));
    EXPECT_FALSE(d.shows_control("Télécharger OBS"));

    // With no error and no job running, the card goes back to the plain download button.
    app.obs_install.error.reset();
    d.frame();
    EXPECT_TRUE(d.shows_control("Télécharger OBS"));
}

TEST(ObsPreparationScreen, ShowsTheInstallationsProgress)
{
    AppDriver d;
    App& app = d.start();
    app.obs_install.auto_started = true;
    // The sender tx stays alive until the end of the test, so the job's channel never closes and
    // the card keeps showing an installation in progress.
    auto [tx, rx] = make_channel<ObsInstallEvent>(); // held open: the installation runs
    app.obs_install.job = JobHandle<ObsInstallEvent>{std::move(rx), CancelFlag{}, WorkerThread{}};

    struct Case {
        std::optional<std::pair<uint64_t, uint64_t>> progress;
        const char* shown;
    };
    // No progress and a zero total both give the preparation text, so no percentage is computed
    // from a total of 0. 150 of 100 is shown as 150 % as it stands.
    const Case cases[] = {
        {std::nullopt, "Vérification et préparation…"},
        {std::pair<uint64_t, uint64_t>{0, 0}, "Vérification et préparation…"},
        {std::pair<uint64_t, uint64_t>{57, 100}, "57 %"},
        {std::pair<uint64_t, uint64_t>{150, 100}, "150 %"},
    };
    for (const Case& c : cases) {
        app.obs_install.progress = c.progress;
        d.frame();
        EXPECT_TRUE(d.shows_text(c.shown)) << c.shown;
        EXPECT_TRUE(d.shows_text("Merci de patienter, ne fermez pas la fenêtre."));
        // While a job runs, the download button is withheld.
        EXPECT_FALSE(d.shows_control("Télécharger OBS"));
    }
}

TEST(PageDispatch, DrawsTheChosenPageAndTheRecordPageWhileARecordingIsActive)
{
    AppDriver d;
    App& app = start_with_obs(d);
    d.frame();
    EXPECT_TRUE(d.shows_control("Nouvel enregistrement")); // the home page's tile

    app.page = Page::Record;
    d.frame();
    EXPECT_TRUE(d.shows_control("Démarrer l'enregistrement"));

    app.page = Page::Settings;
    // The chosen page is Settings, but a running recording takes over: the frame sets app.page to
    // Record and shows the running panel instead of the start button.
    app.rec_state.value = RecState::Running{};
    d.frame();
    EXPECT_EQ(app.page, Page::Record);
    EXPECT_TRUE(d.shows_text("ENREGISTREMENT EN COURS"));
    EXPECT_FALSE(d.shows_control("Démarrer l'enregistrement"));
}

// Only the final expectation checks text. The three loops mostly make sure no page fails to draw
// across 2 themes × 5 states × every PAGES entry, with every banner, notice, sound test and flash
// filled in.
TEST(PageDispatch, EveryPageDrawsInEveryRecordingStateAndBothThemes)
{
    AppDriver d;
    App& app = start_with_obs(d);
    RecordingStatus status;
    status.warnings = {HealthWarning::NoMeetingSound, HealthWarning::LowDisk};
    status.levels = InputLevels{-20.0f, std::nullopt, -3.0f};
    const RecState states[] = {{RecState::Idle{}},
                               {RecState::Starting{"Démarrage…"}},
                               {RecState::Running{status}},
                               {RecState::Stopping{}},
                               {RecState::Finished{d.temp.path() / "cours.mp4"}}};
    app.finished_banner = FinishedBanner{"La séance « X » a été interrompue.", d.temp.path()};
    app.banner = "Le dossier doit être un chemin complet.";
    app.notices = {"un avertissement"};
    app.sound_test.file = d.temp.path() / "essai.mkv";
    app.flash = Flash{"Moment important n° 1 marqué à 00:00:12", d.clock};
    for (bool dark : {false, true}) {
        // apply_theme is given no App, so the theme it sets outlives this loop; the light theme is
        // restored below.
        apply_theme(dark);
        for (const RecState& state : states) {
            for (const PageEntry& entry : PAGES) {
                app.rec_state = state;
                app.page = entry.page;
                d.frame();
            }
        }
    }
    apply_theme(false);
    app.page = Page::Record;
    d.frame();
    // A notice is shown with the prefix "Attention : ".
    EXPECT_TRUE(d.shows_text("Attention : un avertissement"));
}

// The smallest window (640 × 480) at zoom 100 % and at the largest zoom
// (140 %, 457 × 343 points): on every page and settings tab, no control is
// cut by its window's edge or lies on another.
TEST(PageDispatch, EveryPageFitsTheSmallestWindowAtEveryZoom)
{
    AppDriver d;
    App& app = start_with_obs(d);
    // The long session title makes the amber banner wrap, which tests that the wrapped text still
    // fits.
    app.finished_banner = FinishedBanner{"La séance « Budget 2025 : décisions du comité de direction » a été "
                                         "interrompue.",
                                         d.temp.path()};
    // The record page's rows are those the system reading gives: four, each a warning or worse.
    for (const ImVec2 size : {ImVec2(640, 480), ImVec2(640 / 1.4f, 480 / 1.4f)}) {
        d.h.io().DisplaySize = size;
        for (const PageEntry& entry : PAGES) {
            const std::vector<SettingsTab> tabs =
                entry.page == Page::Settings ? ALL_SETTINGS_TABS : std::vector<SettingsTab>{SettingsTab::General};
            for (const SettingsTab tab : tabs) {
                app.page = entry.page;
                app.pages.settings.tab = tab;
                for (int settle = 0; settle < 3; ++settle) // panels that size themselves take a frame
                    d.frame();
                // Each problem found in the last frame becomes its own failure, labelled with the
                // size, page and tab, so one run reports all of them.
                for (const std::string& fault : layout_faults(d.h.ui.probe))
                    ADD_FAILURE() << size.x << " × " << size.y << ", page " << entry.label << ", tab " << int(tab)
                                  << ": " << fault;
            }
        }
    }
}
