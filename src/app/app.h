// The application object: owned by the interface thread, updated every frame.
//
//   auto app = App::create(context);   // never fails
//   app->update();                     // each frame, inside an ImGui frame
//   app->repaint_delay();              // how long the loop may sleep
//   app->on_exit();                    // once, when the window closes
#pragma once

#include "app/window.h"
#include "recorder/recorder.h"

#include <chrono>
#include <memory>

class App {
public:
    static std::unique_ptr<App> create(const CreationContext& context);

    void update();
    void on_exit();

    // The longest the frame loop may sleep before the next update.
    std::chrono::milliseconds repaint_delay() const { return repaint_delay_; }

private:
    explicit App(const CreationContext& context);

    RepaintHandle repaint_;
    RecorderHandle recorder_; // the one recording worker, for the whole run
    std::chrono::milliseconds repaint_delay_{2000};
};
