// The native window and its frame loop: GLFW, OpenGL 3 and Dear ImGui.
//
//   WindowOptions options;                       // title, sizes, icon
//   auto result = run_window("Morvela", options, create_app);
//   if (!result) ... result.error() says why the window could not start
//
// run_window owns the calling thread (the interface thread) until the window
// closes. It builds the application with the factory once the window and the
// ImGui context exist, calls App::update every frame and App::on_exit once
// when the window closes. Between frames it sleeps until an event arrives or
// the delay the application asked for has passed.
#pragma once

#include "sync/repaint.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class App;
struct FrameIo;

struct WindowOptions {
    std::string title = "Morvela";
    int inner_width_px = 820;
    int inner_height_px = 660;
    int min_inner_width_px = 640;
    int min_inner_height_px = 480;
    // The window's icon as a PNG, decoded while the window is made; no icon
    // when empty or not a PNG. The bytes must outlive run_window.
    std::span<const uint8_t> icon_png;
    // Test hook, never set by the program: called after each frame is drawn
    // and before it is shown, with the application and what the frame said.
    // The frame's pixels are still in the back buffer (glReadPixels reads
    // them); the hook may change the app for the next frame, ask for it soon
    // (request_repaint_after) or close the window (close_now).
    std::function<void(App&, FrameIo&)> after_frame;
};

struct Ui;

// What the factory receives from the toolkit.
struct CreationContext {
    RepaintHandle repaint;
    Ui* ui = nullptr; // the window's fonts, icon rasters and zoom; lives as long as the window
};

using AppFactory = std::function<std::unique_ptr<App>(const CreationContext&)>;

[[nodiscard]] std::expected<void, std::string> run_window(const std::string& app_name, const WindowOptions& options,
                                                          const AppFactory& create);
