/*
 * Checks the top bar drawn above each page. It covers the five fixed-size tabs laid out in a row,
 * page switching by click, and the update button that appears at the right edge once an update is
 * known. It also checks how a running recording, or a start without obs_exe, hides the tabs and
 * the button. Item rectangles come from the headless UI's probe, looked up by label.
 */
#include "app/pages/pages.h"
#include "app/updater/updater.h"

#include "support/app_driver.h"

#include <gtest/gtest.h>

namespace {

// The labels are listed in the order the tabs are laid out from left to right.
constexpr const char* TAB_LABELS[] = {"Accueil", "Enregistrer", "Enregistrements", "Transcrire", "Réglages"};
constexpr const char* UPDATE_BUTTON = "Mise à jour disponible : Morvela 0.9.0";

void know_update(App& app)
{
    Manifest manifest;
    manifest.version = "0.9.0";
    // Puts the state straight into Available, so no check has to run before the button appears.
    app.update_ui.state.value = UpdateState::Available{manifest};
}

} // namespace

TEST(TopBar, TheTabsFollowEachOtherAndAClickSwitchesThePage)
{
    AppDriver d;
    // Setting obs_exe before start lets the tabs show; the last test starts without it.
    d.obs_exe = d.temp.path() / "obs64";
    d.start();
    d.app->page = Page::Record; // the home page's tiles carry the tabs' labels
    d.frame();
    float previous_right = 0;
    for (const char* label : TAB_LABELS) {
        const ProbedItem* tab = d.h.ui.probe.find(label);
        ASSERT_TRUE(tab) << label;
        // Each tab measures 92 by 54, and each one after the first starts 6 after the previous
        // tab's right edge.
        EXPECT_FLOAT_EQ(tab->max.x - tab->min.x, 92);
        EXPECT_FLOAT_EQ(tab->max.y - tab->min.y, 54);
        if (previous_right > 0) {
            EXPECT_FLOAT_EQ(tab->min.x - previous_right, 6) << label;
        }
        previous_right = tab->max.x;
    }
    // The current page is Record, and each listed page differs from the one before it, so every
    // click must actually change the page.
    for (const Page page : {Page::Settings, Page::Recordings, Page::Home, Page::Transcribe, Page::Record}) {
        ASSERT_TRUE(d.click(page_entry(page).label));
        EXPECT_EQ(d.app->page, page);
    }
    // With no update known, no update button is drawn.
    EXPECT_FALSE(d.h.ui.probe.find(UPDATE_BUTTON));
}

TEST(TopBar, ARecordingReplacesTabsAndUpdateButtonWithItsNotice)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64";
    d.start();
    know_update(*d.app);
    d.frame();
    EXPECT_TRUE(d.h.ui.probe.find(UPDATE_BUTTON));
    EXPECT_FALSE(d.h.ui.probe.find("Enregistrement en cours"));

    // While the recording runs, its notice replaces both the tabs and the update button.
    d.app->rec_state.value = RecState::Running{};
    d.frame();
    EXPECT_TRUE(d.h.ui.probe.find("Enregistrement en cours"));
    EXPECT_FALSE(d.h.ui.probe.find(UPDATE_BUTTON));
    for (const char* label : TAB_LABELS)
        EXPECT_FALSE(d.h.ui.probe.find(label)) << label;

    // Finished: the tabs come back, the page still on Enregistrer.
    d.app->rec_state.value = RecState::Finished{d.temp.path() / "video.mkv"};
    d.frame();
    EXPECT_TRUE(d.h.ui.probe.find("Enregistrer"));
    EXPECT_EQ(d.app->page, Page::Record);
    EXPECT_FALSE(d.h.ui.probe.find("Enregistrement en cours"));
}

TEST(TopBar, BeforeObsIsFoundOnlyTheNameShowsEvenWithAnUpdateKnown)
{
    AppDriver d;
    d.start();
    know_update(*d.app);
    d.frame();
    for (const char* label : TAB_LABELS)
        EXPECT_FALSE(d.h.ui.probe.find(label)) << label;
    EXPECT_FALSE(d.h.ui.probe.find(UPDATE_BUTTON));
}

TEST(TopBar, TheUpdateButtonSitsAtTheRightEdgeAndOpensTheWindow)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64";
    d.start();
    know_update(*d.app);
    d.frame();
    const ProbedItem* button = d.h.ui.probe.find(UPDATE_BUTTON);
    ASSERT_TRUE(button);
    EXPECT_FLOAT_EQ(button->max.x - button->min.x, 44);
    EXPECT_NEAR(button->max.x, 820 - 14, 1) << "against the panel's right margin";
    const ProbedItem* tab = d.h.ui.probe.find("Accueil");
    ASSERT_TRUE(tab);
    EXPECT_NEAR((button->min.y + button->max.y) / 2, (tab->min.y + tab->max.y) / 2, 0.5) << "centred in the row";

    EXPECT_FALSE(d.window_shown("Mise à jour de Morvela"));
    // The click only sets window_open; the window itself appears on the following frame.
    ASSERT_TRUE(d.click(UPDATE_BUTTON));
    EXPECT_TRUE(d.app->update_ui.window_open);
    d.frame();
    EXPECT_TRUE(d.window_shown("Mise à jour de Morvela"));
}
