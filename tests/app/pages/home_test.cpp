/*
 * Checks the home page's layout arithmetic and text helpers, then drives a full App headlessly to
 * see where its tiles lead and when its first-use card goes away. The first test calls the free
 * functions alone. The other two build an AppDriver, run frames and click labelled controls. Each
 * reads the result back from App fields or from the text the probe saw drawn.
 */
#include "app/pages/page_layout.h"
#include "app/pages/pages.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

TEST(HomeLayout, CentresTheTileRowAndWritesTheFrenchDate)
{
    // Half the spare width: (640 − 598) / 2 = 21.
    EXPECT_FLOAT_EQ(centring_space(640, 598), 21);
    // A window narrower than the row gives 0 rather than a negative space.
    EXPECT_FLOAT_EQ(centring_space(500, 598), 0);
    // (600.1 − 598) / 2 = 1.05, and 1.05 × 32 = 33.6 rounds to 34, so 34 / 32 = 1.0625.
    EXPECT_FLOAT_EQ(centring_space(600.1f, 598), 1.0625f); // to the nearest 1/32

    EXPECT_EQ(hour_minute_text(9, 5), "09:05");
    EXPECT_EQ(hour_minute_text(23, 59), "23:59");
    // The weekday is worked out from the date itself, so a wrong day-of-week computation shows up
    // here.
    EXPECT_EQ(french_date_text(2026, 12, 12), "samedi 12 décembre 2026");
    EXPECT_EQ(french_date_text(2025, 3, 1), "samedi 1 mars 2025");
    // 2024 is a leap year, so 29 February is a valid date.
    EXPECT_EQ(french_date_text(2024, 2, 29), "jeudi 29 février 2024");
    EXPECT_EQ(french_date_text(2025, 8, 18), "lundi 18 août 2025");
    // 2025 is not a leap year, so an impossible date gives an empty string.
    EXPECT_EQ(french_date_text(2025, 2, 29), "");
}

TEST(HomePage, TilesAndTheLinkChooseThePage)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.config = Config{};
    d.config->transcription_asked = true;
    App& app = d.start();
    d.frame(); // the panels that size themselves take their place
    // The recent list comes from a listing thread; once it is in, the page
    // no longer moves under the pointer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop stops as soon as a recording is listed, or after ten seconds. Without this wait,
    // the page could move between drawing and clicking, and a click could land on the wrong
    // control.
    while (!app.facts.recordings.latest() && std::chrono::steady_clock::now() < deadline)
        d.frame();
    ASSERT_TRUE(app.facts.recordings.latest());
    d.frame();
    struct Case {
        const char* control;
        Page page;
    };
    const Case cases[] = {
        {"Nouvel enregistrement", Page::Record},
        {"Transcrire", Page::Transcribe},
        {"Enregistrements", Page::Recordings},
        {"Réglages", Page::Settings},
        {"Ouvrir tous les enregistrements  >", Page::Recordings},
    };
    for (const Case& c : cases) {
        // Each click leaves the home page, so the page is put back and drawn before the next
        // control is looked for.
        app.page = Page::Home;
        d.frame();
        ASSERT_TRUE(d.click(c.control)) << c.control;
        EXPECT_EQ(app.page, c.page) << c.control;
    }
}

TEST(HomePage, TheFirstUseCardGoesForGoodOnceTheChoiceIsConfirmed)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    App& app = d.start();
    d.frame();
    EXPECT_TRUE(d.shows_text("TRANSCRIPTION DES RÉUNIONS"));
    EXPECT_TRUE(d.shows_text("Vous pourrez changer ce choix à tout moment dans les réglages."));
    EXPECT_TRUE(d.shows_text("ENREGISTREMENTS RÉCENTS"));
    // The value is kept here so the test can show that confirming the card leaves this setting as
    // it was.
    const bool transcribe_after = app.config.transcrire_apres_enregistrement;

    ASSERT_TRUE(d.click("Valider mon choix"));
    EXPECT_TRUE(app.config.transcription_asked);
    EXPECT_EQ(app.config.transcrire_apres_enregistrement, transcribe_after);
    d.frame();
    EXPECT_FALSE(d.shows_text("TRANSCRIPTION DES RÉUNIONS"));
    EXPECT_FALSE(d.shows_control("Valider mon choix"));
}
