// Lists and closes the windows of a helper program on the test display.
#include "platform/x11_windows.h"

#include "support/window_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// Each test needs an X display: without DISPLAY the test is skipped rather than failed.
class X11Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        // The handle is kept in the fixture so it lives until the test ends; a null handle fails
        // the test at once.
        display_ = hold_display_open();
        ASSERT_TRUE(display_);
    }

    std::shared_ptr<void> display_;
};

// Keeps, in listing order, only the windows whose pid matches. A failed listing is reported as a
// non-fatal failure and yields an empty vector, so the callers' size assertions then fail as well.
std::vector<TopLevelWindow> windows_of(uint32_t pid)
{
    auto windows = list_top_level_windows();
    EXPECT_TRUE(windows) << windows.error();
    std::vector<TopLevelWindow> found;
    if (windows)
        std::copy_if(windows->begin(), windows->end(), std::back_inserter(found),
                     [&](const TopLevelWindow& window) { return window.pid == pid; });
    return found;
}

// Returns the first window with that class, or null if none has it. The pointer points into
// `windows` and is valid only while that vector lives.
const TopLevelWindow* with_class(const std::vector<TopLevelWindow>& windows, const std::string& class_name)
{
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const TopLevelWindow& window) { return window.window_class == class_name; });
    return it == windows.end() ? nullptr : &*it;
}

} // namespace

TEST_F(X11Windows, ListsTitlesClassesProcessAndVisibility)
{
    // The helper takes triples of mode, title and class, one window per triple, so five windows
    // here.
    auto helper = start_window_helper({"mapped", "Réunion « budget »", "Shown",          //
                                       "unmapped", "Réglages", "Hidden",                 //
                                       "mapped", "Caf\xe9 \xff\xfe fin", "BadUtf8",     //
                                       "latin1", "R\xe9union", "Latin1",               //
                                       "compound", "Réunion « budget » œ", "Compound"});
    ASSERT_TRUE(helper) << helper.error();
    auto windows = windows_of(helper->pid());
    ASSERT_EQ(windows.size(), 5u);

    const TopLevelWindow* shown = with_class(windows, "Shown");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Réunion « budget »");
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->exe, "morvela_window_helper");

    const TopLevelWindow* hidden = with_class(windows, "Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->title, "Réglages");
    // An unmapped window is still listed, but it is not visible.
    EXPECT_FALSE(hidden->visible);

    const TopLevelWindow* bad = with_class(windows, "BadUtf8");
    ASSERT_TRUE(bad);
    // The \xe9 before a space and the lone \xff and \xfe are not valid UTF-8. Each comes back as
    // one U+FFFD, while the valid text around them stays as it was.
    EXPECT_EQ(bad->title, "Caf\uFFFD \uFFFD\uFFFD fin");

    const TopLevelWindow* latin1 = with_class(windows, "Latin1");
    ASSERT_TRUE(latin1);
    // A title set in Latin-1 is returned converted to UTF-8.
    EXPECT_EQ(latin1->title, "Réunion");

    const TopLevelWindow* compound = with_class(windows, "Compound");
    ASSERT_TRUE(compound);
    // A title in compound-text mode, with œ in it, is read back unchanged and the window is still
    // visible.
    EXPECT_EQ(compound->title, "Réunion « budget » œ");
    EXPECT_TRUE(compound->visible);
}

TEST_F(X11Windows, ListsTheTopOfTheStackFirst)
{
    // Windows are stacked in creation order; the first one is raised last.
    auto helper = start_window_helper({"raised", "Premier", "First", "mapped", "Second", "Second"});
    ASSERT_TRUE(helper) << helper.error();
    auto windows = windows_of(helper->pid());
    ASSERT_EQ(windows.size(), 2u);
    // Index 0 is the top of the stack: First, raised last, comes before Second.
    EXPECT_EQ(windows[0].window_class, "First");
    EXPECT_EQ(windows[1].window_class, "Second");
}

TEST_F(X11Windows, CloseAsksTheApplication)
{
    auto helper = start_window_helper({"mapped", "Fenêtre", "Closable"});
    ASSERT_TRUE(helper) << helper.error();
    auto windows = windows_of(helper->pid());
    ASSERT_EQ(windows.size(), 1u);
    // An exit code of 0 within 5 s shows that the helper took the close request and quit on its
    // own.
    auto closed = close_window(windows[0].id);
    ASSERT_TRUE(closed) << closed.error();
    EXPECT_EQ(helper->wait_for(5s), 0);
}

TEST_F(X11Windows, CloseProcessWindowsReachesHiddenOnesToo)
{
    auto helper = start_window_helper({"unmapped", "Cachée", "Hidden", "unmapped", "Autre", "Hidden"});
    ASSERT_TRUE(helper) << helper.error();
    // Unmapped windows are reached too, so both hidden windows are asked and the count is 2.
    auto asked = close_process_windows(helper->pid());
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_EQ(*asked, 2u);
    EXPECT_EQ(helper->wait_for(5s), 0);

    // Once the helper has exited no window is left, and the call returns a count of 0 rather than
    // an error.
    auto none = close_process_windows(helper->pid());
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, 0u);
}

TEST_F(X11Windows, ClosingAWindowThatIsGoneIsAnError)
{
    auto helper = start_window_helper({"mapped", "Éphémère", "Gone"});
    ASSERT_TRUE(helper) << helper.error();
    auto windows = windows_of(helper->pid());
    ASSERT_EQ(windows.size(), 1u);
    helper->kill();
    helper->wait();
    // After kill and wait, the window id no longer exists, so closing it fails with a message that
    // carries the id.
    auto closed = close_window(windows[0].id);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "La fenêtre " + std::to_string(windows[0].id) + " n'existe plus.");
}
