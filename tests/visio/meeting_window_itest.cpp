// Finds a meeting window opened by a helper program that runs as "ZOOM.EXE".
#include "visio/meeting_window.h"

#include "support/temp_folder.h"
#include "support/window_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// The window class the finder treats as a meeting window.
const char meeting_class[] = "ConfMultiTabContentWndClass";

class MeetingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These tests need a real X server, so they are skipped when DISPLAY is unset.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // Keeps a display connection open for the whole test.
        display_ = hold_display_open();
        ASSERT_TRUE(display_);
        // A copy, not a link: the system names a process after the file its link leads to.
        fake_zoom_ = folder_.path() / "ZOOM.EXE";
        // Each test runs the helper from this copy, so its process is named after the executable
        // name the finder checks.
        fs::copy_file(MORVELA_WINDOW_HELPER, fake_zoom_);
    }

    std::shared_ptr<void> display_;
    TempFolder folder_;
    fs::path fake_zoom_;
};

} // namespace

TEST_F(MeetingWindow, FindsTheShownMeetingWindowAndIgnoresAHiddenOne)
{
    // Three windows: an unmapped meeting window that must not be listed, a shown window with
    // another class, and a shown meeting window, which is the only one that should match.
    auto zoom = start_window_helper({"unmapped", "Réunion cachée", meeting_class, //
                                     "mapped", "Zoom", "ZPPTMainFrmWndClassEx",     //
                                     "mapped", "Réunion Zoom", meeting_class},
                                    fake_zoom_);
    ASSERT_TRUE(zoom) << zoom.error();
    auto windows = enum_visible_windows();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                             [](const WindowInfo& window) { return window.title == "Réunion cachée"; }));
    auto meeting = find_zoom_meeting_window(VisioKind::Zoom, windows);
    ASSERT_TRUE(meeting);
    // The executable name comes from the copied file's name, not from the helper's own name.
    EXPECT_EQ(*meeting, (WindowInfo{"Réunion Zoom", meeting_class, "ZOOM.EXE"}));
}

TEST_F(MeetingWindow, OnlyAHiddenMeetingWindowIsNoMeeting)
{
    auto zoom = start_window_helper({"unmapped", "Réunion cachée", meeting_class}, fake_zoom_);
    ASSERT_TRUE(zoom) << zoom.error();
    EXPECT_FALSE(find_zoom_meeting_window(VisioKind::Zoom, enum_visible_windows()));
}

TEST_F(MeetingWindow, TheHigherOfTwoMeetingWindowsWins)
{
    // The raised window sits above the other one. Since the finder takes the first listed window,
    // this also checks that higher windows are listed first.
    auto zoom = start_window_helper({"raised", "Réunion du haut", meeting_class, //
                                     "mapped", "Réunion du bas", meeting_class},
                                    fake_zoom_);
    ASSERT_TRUE(zoom) << zoom.error();
    auto meeting = find_zoom_meeting_window(VisioKind::Zoom, enum_visible_windows());
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->title, "Réunion du haut");
}

TEST_F(MeetingWindow, AnotherProgramWithTheClassIsNoMeeting)
{
    // Without fake_zoom_, the helper runs under its own name, so the class alone does not make a
    // meeting.
    auto other = start_window_helper({"mapped", "Réunion Zoom", meeting_class});
    ASSERT_TRUE(other) << other.error();
    EXPECT_FALSE(find_zoom_meeting_window(VisioKind::Zoom, enum_visible_windows()));
}
