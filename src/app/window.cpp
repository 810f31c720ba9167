#include "app/window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/ui.h"
#include "theme/fonts.h"
#include "theme/theme.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>


namespace {

std::string last_glfw_error(const char* what)
{
    const char* description = nullptr;
    int code = glfwGetError(&description);
    std::string text = what;
    if (code != GLFW_NO_ERROR && description)
        text += ": " + std::string(description);
    return text;
}

// Physical pixels per point: the user's zoom times the screen's own scale.
float window_pixels_per_point(GLFWwindow* window, float zoom)
{
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    if (!(scale_x > 0.0f))
        scale_x = 1.0f;
    return zoom * scale_x;
}

// Bakes the fonts for a new density; between frames only.
void rebuild_fonts(Ui& ui, ImGuiIO& io, float pixels_per_point, bool texture_exists)
{
    if (texture_exists)
        ImGui_ImplOpenGL3_DestroyFontsTexture();
    ui.fonts.build(*io.Fonts, pixels_per_point);
    io.FontDefault = ui.fonts.font(TextStyle::Body);
    ui.pixels_per_point = pixels_per_point;
    if (texture_exists)
        ImGui_ImplOpenGL3_CreateFontsTexture();
}

// A window ImGui opened in this frame is laid out but not shown until the
// next one.
bool window_still_hidden()
{
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && (window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0))
            return true;
    }
    return false;
}

struct GlfwSession {
    GlfwSession() = default;
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    ~GlfwSession() { glfwTerminate(); }
};

} // namespace

std::expected<void, std::string> run_window(const std::string& app_name, const WindowOptions& options,
                                            const AppFactory& create)
{
    if (!glfwInit())
        return std::unexpected(last_glfw_error("GLFW initialisation failed"));
    GlfwSession glfw;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());
    // Shown only once its limits and icon are set, so it never appears half made.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(options.inner_width_px, options.inner_height_px, options.title.c_str(), nullptr, nullptr);
    if (!window)
        return std::unexpected(last_glfw_error("window creation failed"));
    glfwSetWindowSizeLimits(window, options.min_inner_width_px, options.min_inner_height_px, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    if (options.icon) {
        GLFWimage icon{options.icon->width_px, options.icon->height_px,
                       const_cast<unsigned char*>(options.icon->pixels.data())};
        glfwSetWindowIcon(window, 1, &icon);
    }
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the layout is fixed; nothing to remember between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // Space or Enter on a focused widget clicks it
    Ui ui(upload_gl_texture);
    rebuild_fonts(ui, io, window_pixels_per_point(window, ui.zoom), false);
    apply_theme(false);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");

    // GLFW may only be terminated once nobody can post events to it any more:
    // workers wake the loop through this target, closed before the end.
    std::atomic<uint64_t> worker_wakes = 0;
    RepaintTarget repaint_target = open_repaint_target([&worker_wakes] {
        worker_wakes.fetch_add(1);
        glfwPostEmptyEvent();
    });
    CreationContext context{RepaintHandle(repaint_target), &ui};
    std::unique_ptr<App> app = create(context);

    // A close request goes to the application, which may refuse it (a
    // recording needs an answer first).
    glfwSetWindowCloseCallback(window, [](GLFWwindow* closing) {
        glfwSetWindowShouldClose(closing, GLFW_FALSE);
        *static_cast<bool*>(glfwGetWindowUserPointer(closing)) = true;
    });
    bool close_requested = false;
    glfwSetWindowUserPointer(window, &close_requested);

    std::string shown_title = options.title;
    int settle_frames = 0;
    for (;;) {
        const float pixels_per_point = window_pixels_per_point(window, ui.zoom);
        if (pixels_per_point != ui.fonts.pixels_per_point())
            rebuild_fonts(ui, io, pixels_per_point, true);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        scale_io_to_points(io, ui.pixels_per_point); // the interface is laid out in points
        ImGui::NewFrame();
        begin_ui_frame(ui);
        FrameIo frame;
        frame.close_requested = std::exchange(close_requested, false);
        app->update(frame);
        ImGui::Render();

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        glViewport(0, 0, width, height);
        const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (options.after_frame)
            options.after_frame(*app, frame);
        glfwSwapBuffers(window);

        if (frame.title != shown_title) {
            glfwSetWindowTitle(window, frame.title.c_str());
            shown_title = frame.title;
        }
        if ((frame.close_requested && !frame.cancel_close) || frame.close_now)
            break;

        // Asleep until input, a worker's repaint request or the delay the
        // application asked for. ImGui settles hover and popups one frame
        // after the input that caused them, and shows a newly opened window
        // only in the frame after its first: both get their frames at once.
        std::chrono::milliseconds delay = frame.repaint_after.value_or(std::chrono::milliseconds(2000));
        if (ui.repaint_within && *ui.repaint_within < delay)
            delay = *ui.repaint_within;
        if (settle_frames > 0) {
            --settle_frames;
            delay = std::chrono::milliseconds(0);
        }
        if (window_still_hidden())
            delay = std::chrono::milliseconds(0);
        const auto before = std::chrono::steady_clock::now();
        const uint64_t wakes_before = worker_wakes.load();
        glfwWaitEventsTimeout(static_cast<double>(delay.count()) / 1000.0);
        // A worker's wake draws one frame; only input asks for settling.
        if (std::chrono::steady_clock::now() - before < delay && worker_wakes.load() == wakes_before)
            settle_frames = 2;
    }

    // The exit work may wait for a recording to stop; the window goes away
    // first rather than sitting there frozen.
    glfwHideWindow(window);
    // A worker still busy past every limit of the exit (a recording stuck in
    // its start, a job inside a first download): end without running static
    // destructors beside it.
    if (!app->on_exit())
        std::quick_exit(0);
    close_repaint_target(repaint_target);
    app.reset();

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return {};
}
