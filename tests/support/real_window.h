// The program's real window (GLFW, OpenGL 3, Dear ImGui) run in the test's
// own process on the test display, with an App the test builds, driven from
// the window's after-frame hook by a list of steps. Each step waits until a
// drawn frame satisfies its condition, then acts: choose a page, keep the
// frame as a PNG, click a control with the X pointer (xdotool), ...
//
//   std::vector<WindowStep> steps{
//       {"the home page", 20s, [](WindowView& v) { return v.central_shows("Réglages"); }, {}},
//       {"a click on Réglages", 5s, {}, [](WindowView& v) { v.click("Réglages"); }},
//       {"the settings", 10s, [](WindowView& v) { return v.central_shows("Général"); },
//        [](WindowView& v) { EXPECT_TRUE(v.save_png(test_artifacts_dir() / "settings.png")); }},
//   };
//   auto run = run_window_steps(options, [&](const CreationContext& c) { return App::create(c, services); },
//                               steps);
//   ASSERT_TRUE(run) << run.error();      // names the step that timed out, with what the frame showed
//
// Conditions and actions run on the test's thread (the window's own), once
// per frame, never waiting. The probe is on from the second frame. Frames
// follow each other at least every 100 ms while steps remain.
#pragma once

#include "app/app.h"
#include "app/png_image.h"
#include "app/ui.h"
#include "app/window.h"
#include "platform/process.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a step sees of the frame just drawn, and what it may do.
class WindowView {
public:
    WindowView(App& app, FrameIo& frame, std::vector<Child>& clicks, const WidgetProbe& previous, int frames_in_step)
        : app(app), frame(frame), frames_in_step(frames_in_step), clicks_(clicks), previous_(previous)
    {
    }

    App& app;
    FrameIo& frame;
    int frames_in_step; // frames drawn since this step began waiting, this one included

    const WidgetProbe& probe() const;
    // A control or a plain text with exactly these words, anywhere in the frame.
    bool shows(std::string_view label) const;
    // The same, with controls only inside the central panel (the page, not
    // the top bar's tabs); plain texts are not placed by the probe.
    bool central_shows(std::string_view label) const;
    // Whether such a control or text contains these words.
    bool central_shows_part(std::string_view words) const;
    // The labels of the central panel's controls, in drawing order.
    std::vector<std::string> central_controls() const;
    // The control is drawn where it was in the frame before: windows that
    // size and centre themselves take a frame or two to settle, and a click
    // must not land where the control has just left.
    bool steady(std::string_view label) const;
    // Every control and text of the step's second frame or later is drawn
    // as in the frame before: the page has settled.
    bool settled() const;
    // Every label of the frame, one a line, for failure messages.
    std::string describe() const;

    // The frame's pixels as drawn (rows top to bottom).
    RgbaImage pixels() const;
    // Writes the frame as a PNG file, making its folder; false on failure.
    [[nodiscard]] bool save_png(const std::filesystem::path& file) const;

    // Moves the X pointer to the middle of the control last drawn under the
    // label and clicks it (xdotool, not waited for: the click arrives as
    // real input in a later frame). False when no control has the label.
    // Wait for steady() first.
    bool click(std::string_view label);

private:
    std::vector<Child>& clicks_;
    const WidgetProbe& previous_;
};

struct WindowStep {
    std::string what;                             // named when the step times out
    std::chrono::milliseconds limit;              // counted from the first frame the step waits
    std::function<bool(WindowView&)> ready;       // none: ready at once
    std::function<void(WindowView&)> act;         // none: nothing to do
    // While this holds (a job whose child programs run at idle priority is
    // still at work), the limit is not counted: it starts again from the
    // first frame where it no longer holds. None: the limit always counts.
    std::function<bool(WindowView&)> working = {};
};

// Runs the window with the app the factory builds until every step is done
// (the window is then closed) or one step times out (the error names it,
// with the frame's labels). An error also when the window cannot start.
[[nodiscard]] std::expected<void, std::string> run_window_steps(WindowOptions options, const AppFactory& create,
                                                                std::vector<WindowStep> steps);

// The program's own services, read from the environment as the program
// reads it (set LOCALAPPDATA first), with two exceptions: the update site is
// a closed loopback port (no test reaches an outside host) and the recorder
// drives OBS on the given port.
AppServices real_window_services(uint16_t obs_port);
