// A real ImGui context without a window or GPU, for driving the program's
// widgets in unit tests: clicks go through ImGui's own hit-testing.
//
//   HeadlessUi h;                                   // 820 x 660 points
//   bool clicked = false;
//   auto draw = [&] { clicked |= action_button(h.ui, "Démarrer", red, true); };
//   h.frame(draw);                                  // draws once
//   ASSERT_TRUE(h.click("Démarrer", draw));         // hover, press, release
//
// Each frame runs inside a full-screen host window, so widgets have a place;
// a widget may open windows of its own on top. Textures are not uploaded:
// each upload is recorded and given a fake id. One HeadlessUi at a time per
// thread; the fonts are baked once per process.
#pragma once

#include "app/ui.h"

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct RecordedUpload {
    std::string name;
    int width_px = 0;
    int height_px = 0;
    RgbaImage image;
};

class HeadlessUi {
public:
    explicit HeadlessUi(ImVec2 display_size = ImVec2(820, 660), float pixels_per_point = 1.0f);
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    Ui ui;
    // Whether frames draw inside the full-screen host window; off for code
    // that places windows of its own (the whole application), where the
    // host would cover them and take the pointer.
    bool host_window = true;
    std::vector<RecordedUpload> uploads;
    std::vector<std::string> opened_urls; // what ui.open_url was given

    ImGuiIO& io();
    // One frame (1/60 s): the widgets of `draw` in the host window.
    void frame(const std::function<void()>& draw);
    // Clicks the centre of the control last drawn under the label with the
    // mouse button (0 primary, 1 secondary): a frame to hover, one to press,
    // one to release. False when no control carries the label.
    bool click(std::string_view label, const std::function<void()>& draw, int button = 0);
    // Types the text into the focused widget over one frame.
    void type(std::string_view text, const std::function<void()>& draw);
    // Whether a window of that title was shown in the last frame.
    bool window_shown(std::string_view title) const;

private:
    ImGuiContext* context_ = nullptr;
};
