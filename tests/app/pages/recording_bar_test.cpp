/*
 * Checks the panel drawn while a recording runs: elapsed time, size, per-source level meters,
 * warnings in table order, the hotkey reminder and the marker flash. It also checks the two
 * banners of the record page. Some tests run the whole App, placing a Running status in
 * app.rec_state before frames. Others draw recording_bar or record_page alone through a
 * RecordsFixture and read the queued requests. flash_visible is also called directly with fixed
 * time points on AppClock.
 */
#include "app/pages/record.h"

#include "app/pages/pages.h"
#include "records_fixture.h"
#include "recorder/health.h"
#include "support/app_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts the App with OBS known and a running recording, then lets two frames settle the
// self-sizing panels.
App& start_recording_at(AppDriver& d, RecordingStatus status)
{
    d.obs_exe = d.temp.path() / "obs";
    App& app = d.start();
    app.rec_state.value = RecState::Running{std::move(status)};
    d.frame(); // the panels that size themselves take their place
    d.frame();
    return app;
}


} // namespace

TEST(RecordingPanel, ShowsTimeSizeLevelsAndWarningsInOrder)
{
    AppDriver d;
    RecordingStatus status;
    // 3 725 900 ms is 1 h 2 min 5.9 s; the display shows 01:02:05, dropping the fraction rather
    // than rounding it.
    status.elapsed = std::chrono::milliseconds(3'725'900);
    // 12 000 000 bytes shows as 12 Mo.
    status.bytes = 12'000'000;
    status.warnings = {HealthWarning::NoMeetingSound, HealthWarning::LowDisk};
    // The third level is absent, so its meter (application sound) is not drawn until a value is
    // set below.
    status.levels = InputLevels{-20.0f, -30.0f, std::nullopt};
    App& app = start_recording_at(d, status);
    d.frame();
    EXPECT_TRUE(d.shows_text("ENREGISTREMENT EN COURS"));
    EXPECT_TRUE(d.shows_text("01:02:05"));
    EXPECT_TRUE(d.shows_text("12 Mo"));
    EXPECT_TRUE(d.shows_control("Son de la réunion"));
    EXPECT_TRUE(d.shows_control("Votre micro"));
    EXPECT_FALSE(d.shows_control("Son de l'application"));
    const std::vector<std::string>& texts = d.h.ui.probe.texts;
    // Texts 0 and 3 of the warning table must both be drawn, 0 first, and text 1 must not be
    // drawn.
    auto first = std::find(texts.begin(), texts.end(), RECORDING_WARNING_TEXTS[0]);
    auto second = std::find(texts.begin(), texts.end(), RECORDING_WARNING_TEXTS[3]);
    ASSERT_NE(first, texts.end());
    ASSERT_NE(second, texts.end());
    EXPECT_LT(first, second);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), RECORDING_WARNING_TEXTS[1]), texts.end());

    status.levels.app = -12.0f;
    app.rec_state.value = RecState::Running{status};
    // The same running state, flagged as a sound test, changes the heading and now draws the third
    // meter.
    app.sound_test.running = true;
    d.frame();
    EXPECT_TRUE(d.shows_text("ESSAI DU SON EN COURS"));
    EXPECT_TRUE(d.shows_control("Son de l'application"));
}

TEST(RecordingBar, RemindsTheShortcutsWhileAListenerRuns)
{
    AppDriver d;
    // The reminder is drawn in the settling frames already, before any extra frame here.
    App& app = start_recording_at(d, RecordingStatus{});
    const char* reminder =
        "Raccourcis : Ctrl+Alt+Shift+F9 marque un moment, Ctrl+Alt+Shift+F10 note un nouvel intervenant";
    ASSERT_TRUE(app.hotkeys[MARKER_HOTKEY].listener || app.hotkeys[GUEST_HOTKEY].listener); // the fake listeners of the driver
    EXPECT_TRUE(d.shows_text(reminder));
    // Both listeners are removed and the recording goes idle before the check that the reminder is
    // gone.
    app.hotkeys[MARKER_HOTKEY].listener.reset();
    app.hotkeys[GUEST_HOTKEY].listener.reset();
    app.rec_state.value = RecState::Idle{};
    d.frame();
    EXPECT_FALSE(d.shows_text(reminder));
}

TEST(RecordingBar, MarkersAreAskedForAndStopOnlyAsks)
{
    Questions questions;
    const Config config;
    RecordsFixture f;
    // recording_bar is drawn alone; questions is captured by reference so the test can read what
    // Stop did.
    f.draw = [&](Ui& ui, AppRequests& requests) {
        recording_bar(ui, RecordingBarInputs{questions, std::nullopt, AppClock::time_point{}, false, config}, requests);
    };
    f.show();
    ASSERT_TRUE(f.click("Marquer"));
    ASSERT_TRUE(f.click("Intervenant"));
    ASSERT_TRUE(f.click("Marquer"));
    // Each marker click queues its own request, in click order, including the repeated "Marquer".
    ASSERT_EQ(f.requests.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<MarkMoment>(f.requests[0]));
    EXPECT_TRUE(std::holds_alternative<MarkGuest>(f.requests[1]));
    EXPECT_TRUE(std::holds_alternative<MarkMoment>(f.requests[2]));

    // Stop only raises questions.stop, which asks for confirmation; it queues no request, so the
    // count stays at 3.
    ASSERT_TRUE(f.click("Arrêter"));
    EXPECT_TRUE(questions.stop);
    EXPECT_EQ(f.requests.size(), 3u);
}

TEST(RecordingBar, TheFlashLineLastsSixWholeSeconds)
{
    // 5.9 s after the flash, it is still visible.
    EXPECT_TRUE(flash_visible(AppClock::time_point(std::chrono::seconds(10)),
                              AppClock::time_point(std::chrono::milliseconds(15'900))));
    // At exactly 6 s the flash is gone.
    EXPECT_FALSE(flash_visible(AppClock::time_point(std::chrono::seconds(10)),
                               AppClock::time_point(std::chrono::seconds(16))));
    // A time before the flash's start still counts as visible rather than expired.
    EXPECT_TRUE(flash_visible(AppClock::time_point(std::chrono::seconds(10)),
                              AppClock::time_point(std::chrono::seconds(9)))); // a clock gone backwards

    AppDriver d;
    App& app = start_recording_at(d, RecordingStatus{});
    const std::string text = "Moment important n° 1 marqué à 00:00:12";
    app.flash = Flash{text, d.clock};
    // 5 900 ms shows the flash; another 100 ms reaches 6 s and hides it.
    d.advance(std::chrono::milliseconds(5900));
    d.frame();
    EXPECT_TRUE(d.shows_text(text));
    d.advance(std::chrono::milliseconds(100));
    d.frame();
    EXPECT_FALSE(d.shows_text(text));
}

TEST(Banners, EachClosesAloneAndTheAmberOneOpensItsFolder)
{
    RecordPageState page;
    Config config;
    const RecState rec_state;
    const SoundTest sound_test;
    Questions questions;
    const AnalysisJob analysis;
    const SummaryJob summary;
    const std::string amber = "La séance « cours » a été interrompue (plantage ou coupure).";
    const std::string red = "Le dossier doit être un chemin complet, par exemple C:\\Users\\vous\\Videos.";
    // The amber banner carries a folder, which its "Ouvrir le dossier" button reveals.
    std::optional<FinishedBanner> finished_banner = FinishedBanner{amber, "/videos/2025-03-01"};
    std::optional<std::string> banner = red;
    RecordsFixture f;
    f.draw = [&](Ui& ui, AppRequests& requests) {
        const TranscriptionPanelInputs panel{{}, nullptr, analysis, summary, config};
        const std::vector<CheckRow> checks;
        const std::optional<std::filesystem::path> today_folder;
        record_page(ui,
                    {page, config, rec_state, sound_test, questions, banner, finished_banner, {}, false, checks,
                     today_folder, panel},
                    requests);
    };
    f.show();
    EXPECT_TRUE(f.shows(amber));
    EXPECT_TRUE(f.shows(red));

    ASSERT_TRUE(f.click("Ouvrir le dossier"));
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.pushed<RevealFile>().at(0).path, "/videos/2025-03-01");

    // Both banners have a close button with the same label; each click resets only one of them.
    ASSERT_TRUE(f.click("Fermer ce message")); // the red banner's, drawn last
    EXPECT_FALSE(banner);
    EXPECT_TRUE(finished_banner);
    f.show();
    ASSERT_TRUE(f.click("Fermer ce message"));
    EXPECT_FALSE(finished_banner);
    // Closing banners queues nothing: the only request is still the reveal from earlier.
    EXPECT_EQ(f.requests.size(), 1u);
}
