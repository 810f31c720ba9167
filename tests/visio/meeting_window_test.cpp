/*
 * Unit tests of find_zoom_meeting_window on hand-built window lists, with no display needed. A
 * window matches only when its executable is zoom.exe in any letter case and its class matches
 * exactly. The first match in the list is returned, while other VisioKind values or an empty list
 * give nothing.
 */
#include "visio/meeting_window.h"

#include <gtest/gtest.h>

namespace {

const char meeting_class[] = "ConfMultiTabContentWndClass";

} // namespace

TEST(FindZoomMeetingWindow, MatchesTheExecutableIgnoringCaseAndTheClassExactly)
{
    // Each case is a single window; found says whether it should match.
    struct Case {
        const char* exe;
        const char* class_name;
        bool found;
    };
    const Case cases[] = {
        {"zoom.exe", meeting_class, true},
        {"ZOOM.EXE", meeting_class, true},
        {"Zoom.Exe", meeting_class, true},
        {"zoom.exe2", meeting_class, false},
        {"zoom", meeting_class, false},
        {"", meeting_class, false},
        {"zoom.exe", "confmultitabcontentwndclass", false},
        {"zoom.exe", "ZPPTMainFrmWndClassEx", false}, // Zoom's main window
    };
    for (const Case& c : cases) {
        std::vector<WindowInfo> windows{{"Réunion Zoom", c.class_name, c.exe}};
        // The message names the failing case.
        EXPECT_EQ(find_zoom_meeting_window(VisioKind::Zoom, windows).has_value(), c.found)
            << c.exe << " / " << c.class_name;
    }
}

TEST(FindZoomMeetingWindow, TakesTheFirstListedAndOnlyForZoom)
{
    std::vector<WindowInfo> windows{
        {"Éditeur", "Gedit", "gedit"},
        {"", meeting_class, "zoom.exe"}, // the title plays no part
        {"Seconde réunion", meeting_class, "zoom.exe"},
    };
    auto found = find_zoom_meeting_window(VisioKind::Zoom, windows);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, windows[1]);
    // The same list, which holds matches, yields nothing for any other kind.
    EXPECT_FALSE(find_zoom_meeting_window(VisioKind::TeamsNouveau, windows));
    EXPECT_FALSE(find_zoom_meeting_window(VisioKind::Autre, windows));
    EXPECT_FALSE(find_zoom_meeting_window(VisioKind::Zoom, {}));
}
