// Recognising an open Zoom meeting by its window.
//
//   std::vector<WindowInfo> windows = enum_visible_windows();   // a fresh look each time
//   if (auto meeting = find_zoom_meeting_window(VisioKind::Zoom, windows)) ... meeting->title
//
// Any thread may call these; the list belongs to the caller.
#pragma once

#include "session/kinds.h"

#include <optional>
#include <string>
#include <vector>

// One visible, titled top-level window.
struct WindowInfo {
    std::string title;      // UTF-8
    std::string class_name; // the window's class
    std::string exe;        // file name of the owning process's executable, as the path spells it; empty when unknown

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// The visible top-level windows that have a title, top of the stacking order
// first. Nothing fails: without a display the list is empty.
std::vector<WindowInfo> enum_visible_windows();

// The Zoom meeting window: for VisioKind::Zoom only, the first window whose
// executable is "zoom.exe" (ASCII case ignored) and whose class is exactly
// "ConfMultiTabContentWndClass". The title plays no part.
std::optional<WindowInfo> find_zoom_meeting_window(VisioKind visio, const std::vector<WindowInfo>& windows);
