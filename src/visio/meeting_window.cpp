/*
 * Lists the visible, titled top-level windows through the platform's window listing. It then picks
 * the meeting window from such a list by executable name and window class.
 */
#include "visio/meeting_window.h"

#include "platform/x11_windows.h"

#include <algorithm>
#include <string_view>

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // Only A to Z are folded, so any byte outside ASCII must match exactly; "ZOOM.EXE" matches
    // "zoom.exe" but a different accented spelling does not.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::vector<WindowInfo> enum_visible_windows()
{
    std::vector<WindowInfo> windows;
    auto listed = list_top_level_windows();
    // A listing that fails, as without a display, yields the empty list rather than an error.
    if (!listed)
        return windows;
    for (TopLevelWindow& window : *listed) {
        // Hidden or untitled windows are dropped; the rest keep the listing's order, so the first
        // match is the topmost.
        if (!window.visible || window.title.empty())
            continue;
        windows.push_back(WindowInfo{std::move(window.title), std::move(window.window_class), std::move(window.exe)});
    }
    return windows;
}

std::optional<WindowInfo> find_zoom_meeting_window(VisioKind visio, const std::vector<WindowInfo>& windows)
{
    if (visio != VisioKind::Zoom)
        return std::nullopt;
    for (const WindowInfo& window : windows)
        if (equals_ignoring_ascii_case(window.exe, "zoom.exe") && window.class_name == "ConfMultiTabContentWndClass")
            return window;
    return std::nullopt;
}
