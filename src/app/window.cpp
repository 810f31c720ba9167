#include "app/window.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/frame_pacer.h"
#include "app/png_image.h"
#include "app/ui.h"
#include "icons/icons.h"
#include "platform/memory.h"
#include "theme/fonts.h"
#include "theme/theme.h"

#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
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

// The atlas as one coverage channel that the shader reads as white with that
// alpha, as ImGui's RGBA atlas would give: a quarter of its size on the GPU,
// and no RGBA copy kept on this side.
GLuint upload_font_texture(ImFontAtlas& atlas)
{
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)));
    atlas.ClearTexData(); // on the GPU now
    return id;
}

// Puts the fonts just baked in io.Fonts in use: the default font, the
// density and their texture, which replaces the last one; between frames only.
void install_fonts(Ui& ui, ImGuiIO& io, GLuint& font_texture)
{
    if (font_texture)
        glDeleteTextures(1, &font_texture);
    io.FontDefault = ui.fonts.font(TextStyle::Body);
    ui.pixels_per_point = ui.fonts.pixels_per_point();
    font_texture = upload_font_texture(*io.Fonts);
}

// The primary screen's physical pixels per point at the user's zoom, which
// the window will have on that screen.
float screen_pixels_per_point(float zoom)
{
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
        glfwGetMonitorContentScale(monitor, &scale_x, &scale_y);
    if (!(scale_x > 0.0f))
        scale_x = 1.0f;
    return zoom * scale_x;
}

// What a frame puts on the screen: its draw lists with their textures and
// clipping, the framebuffer's size and the fill behind them. Two frames with
// the same signature show the same pixels. A texture counts by its id alone,
// not its pixels: that holds because the program never rewrites a texture's
// pixels under the same id (a changed picture, or the fonts rebuilt, gets a
// new texture, and a rebuild marks the screen damaged anyway).
uint64_t frame_signature(const ImDrawData& data, int width_px, int height_px, ImVec4 fill)
{
    uint64_t signature = 0;
    auto mix = [&signature](std::string_view bytes) {
        signature = (signature ^ std::hash<std::string_view>{}(bytes)) * 0x100000001B3ULL;
    };
    auto mix_value = [&mix](const auto& value) {
        mix(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
    };
    mix_value(width_px);
    mix_value(height_px);
    mix_value(fill);
    mix_value(data.DisplayPos);
    mix_value(data.DisplaySize);
    mix_value(data.FramebufferScale);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        mix(std::string_view(reinterpret_cast<const char*>(list.VtxBuffer.Data), list.VtxBuffer.size_in_bytes()));
        mix(std::string_view(reinterpret_cast<const char*>(list.IdxBuffer.Data), list.IdxBuffer.size_in_bytes()));
        for (const ImDrawCmd& command : list.CmdBuffer) {
            mix_value(command.ClipRect);
            mix_value(command.TextureId);
            mix_value(command.VtxOffset);
            mix_value(command.IdxOffset);
            mix_value(command.ElemCount);
            mix_value(command.UserCallback);
        }
    }
    return signature;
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

// What GLFW's callbacks report to the loop.
struct WindowEvents {
    bool close_requested = false; // since the last frame
    // The screen may not show the last frame drawn (none yet, the system lost
    // the window's pixels, the fonts changed): the next frame is shown.
    bool damaged = true;
};

struct GlfwSession {
    GlfwSession() = default;
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
    ~GlfwSession() { glfwTerminate(); }
};

// The window, made hidden and shown only once its limits and icon are set,
// so that it never appears half made, with its OpenGL context current.
std::expected<GLFWwindow*, std::string> open_window(const std::string& app_name, const WindowOptions& options,
                                                    std::future<std::optional<RgbaImage>>& icon)
{
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_name.c_str());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(options.inner_width_px, options.inner_height_px, options.title.c_str(), nullptr, nullptr);
    if (!window)
        return std::unexpected(last_glfw_error("window creation failed"));
    glfwSetWindowSizeLimits(window, options.min_inner_width_px, options.min_inner_height_px, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    if (std::optional<RgbaImage> pixels = icon.get()) {
        GLFWimage image{pixels->width_px, pixels->height_px, pixels->pixels.data()};
        glfwSetWindowIcon(window, 1, &image);
    }
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    return window;
}

// The ImGui context over the window, drawing with `atlas` (already built).
// Returns the context's own atlas, emptied, to put back before the context
// ends, which frees it.
ImFontAtlas* start_imgui(GLFWwindow* window, ImFontAtlas& atlas)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // the layout is fixed; nothing to remember between runs
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // Space or Enter on a focused widget clicks it
    apply_theme(false);
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    // The backend's shader now, with a texture of ImGui's small default font
    // in the context's own atlas that gives way at once to ours (it would
    // otherwise make an RGBA copy of the whole atlas at the first frame).
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts->Clear();
    return std::exchange(io.Fonts, &atlas);
}

// A close request goes to the application, which may refuse it (a recording
// needs an answer first).
void watch_window_events(GLFWwindow* window, WindowEvents& events)
{
    glfwSetWindowUserPointer(window, &events);
    glfwSetWindowCloseCallback(window, [](GLFWwindow* closing) {
        glfwSetWindowShouldClose(closing, GLFW_FALSE);
        static_cast<WindowEvents*>(glfwGetWindowUserPointer(closing))->close_requested = true;
    });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* exposed) {
        static_cast<WindowEvents*>(glfwGetWindowUserPointer(exposed))->damaged = true;
    });
}

// What the frame loop works with.
struct LoopParts {
    GLFWwindow* window;
    Ui& ui;
    GLuint& font_texture;
    App& app;
    const WindowOptions& options;
    const std::atomic<uint64_t>& worker_wakes;
};

// The frames, until the application lets the window close.
void run_frames(const LoopParts& parts)
{
    GLFWwindow* const window = parts.window;
    Ui& ui = parts.ui;
    ImGuiIO& io = ImGui::GetIO();
    WindowEvents events;
    watch_window_events(window, events);
    std::string shown_title = parts.options.title;
    // The start and a font rebuild leave much freed memory behind (the atlas
    // build, the driver's shader compilation): given back once they are shown.
    bool release_after_show = true;
    FramePacer pacer{.wakes_seen = parts.worker_wakes.load()};
    for (;;) {
        const float pixels_per_point = window_pixels_per_point(window, ui.zoom);
        if (pixels_per_point != ui.fonts.pixels_per_point()) {
            ui.fonts.build(*io.Fonts, pixels_per_point);
            install_fonts(ui, io, parts.font_texture);
            events.damaged = true;
            release_after_show = true;
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        scale_io_to_points(io, ui.pixels_per_point); // the interface is laid out in points
        ImGui::NewFrame();
        begin_ui_frame(ui);
        FrameIo frame;
        frame.close_requested = std::exchange(events.close_requested, false);
        parts.app.update(frame);
        ImGui::Render();

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        // ImGui lays a newly opened window out unseen in its first frame (the
        // whole top bar in the very first). The test hook reads every frame's
        // pixels.
        const bool still_hidden = window_still_hidden();
        const MadeFrame made{.signature = frame_signature(*ImGui::GetDrawData(), width, height, clear),
                             .still_hidden = still_hidden,
                             .damaged = events.damaged,
                             .every_frame = static_cast<bool>(parts.options.after_frame)};
        if (should_show(pacer, made)) {
            glViewport(0, 0, width, height);
            glClearColor(clear.x, clear.y, clear.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (parts.options.after_frame)
                parts.options.after_frame(parts.app, frame);
            glfwSwapBuffers(window);
            events.damaged = false;
            if (std::exchange(release_after_show, false))
                return_free_memory();
        }

        if (frame.title != shown_title) {
            glfwSetWindowTitle(window, frame.title.c_str());
            shown_title = frame.title;
        }
        if ((frame.close_requested && !frame.cancel_close) || frame.close_now)
            return;

        // Asleep until input, a worker's repaint request or the delay the
        // application asked for.
        const std::chrono::milliseconds delay = next_wait(pacer, frame.repaint_after, ui.repaint_within, still_hidden);
        const auto before = std::chrono::steady_clock::now();
        glfwWaitEventsTimeout(static_cast<double>(delay.count()) / 1000.0);
        note_wake(pacer, std::chrono::steady_clock::now() - before, delay, parts.worker_wakes.load());
    }
}

} // namespace

std::expected<void, std::string> run_window(const std::string& app_name, const WindowOptions& options,
                                            const AppFactory& create)
{
    if (!glfwInit())
        return std::unexpected(last_glfw_error("GLFW initialisation failed"));
    GlfwSession glfw;

    // What the first frame needs from the CPU alone is made on a helper
    // thread while GLFW makes the window and its OpenGL context (loading the
    // driver is most of a start): the icon, the fonts, and a first raster
    // from librsvg, whose first use (its types, its code paged in) would
    // otherwise delay the first frame's icons. No ImGui context exists until
    // the thread has ended, so the two share nothing. A window whose density
    // differs from the screen's rebuilds the fonts at its first frame.
    Ui ui(upload_gl_texture);
    ImFontAtlas atlas;
    std::promise<std::optional<RgbaImage>> icon_decoded;
    std::future<std::optional<RgbaImage>> icon = icon_decoded.get_future();
    std::jthread preparing([&ui, &atlas, &icon_decoded, icon_png = options.icon_png,
                            pixels_per_point = screen_pixels_per_point(ui.zoom)] {
        icon_decoded.set_value(icon_png.empty() ? std::nullopt : decode_png_rgba(icon_png));
        ui.fonts.build(atlas, pixels_per_point);
        IconRequest first_icon;
        first_icon.id = icon_id(Icon::Settings);
        (void)rasterize_svg(*icon_svg(first_icon).bytes, 24, 24);
    });

    auto opened = open_window(app_name, options, icon);
    if (!opened)
        return std::unexpected(opened.error());
    GLFWwindow* const window = *opened;

    preparing.join();
    ImFontAtlas* const context_atlas = start_imgui(window, atlas);
    ImGuiIO& io = ImGui::GetIO();
    GLuint font_texture = 0;
    install_fonts(ui, io, font_texture);

    // GLFW may only be terminated once nobody can post events to it any more:
    // workers wake the loop through this target, closed before the end.
    std::atomic<uint64_t> worker_wakes = 0;
    RepaintTarget repaint_target = open_repaint_target([&worker_wakes] {
        worker_wakes.fetch_add(1);
        glfwPostEmptyEvent();
    });
    CreationContext context{RepaintHandle(repaint_target), &ui};
    std::unique_ptr<App> app = create(context);

    run_frames(LoopParts{window, ui, font_texture, *app, options, worker_wakes});

    // The exit work may wait for a recording to stop; the window goes away
    // first rather than sitting there frozen.
    glfwHideWindow(window);
    // The one rule of every way out of the program: no thread of the App's
    // (a worker, a job let go, a reader of what the pages show) may run
    // while static destructors free what it reads. on_exit waits for every
    // one within its bounds; when one is still busy past them (a recording
    // stuck in its start, a job inside a first download, a listing held by
    // a slow network folder), the process ends here at once, without running
    // static destructors beside it. main returns only when none runs.
    if (!app->on_exit())
        std::quick_exit(0);
    close_repaint_target(repaint_target);
    app.reset();

    glDeleteTextures(1, &font_texture);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    io.Fonts = context_atlas;
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return {};
}
