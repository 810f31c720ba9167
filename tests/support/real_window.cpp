#include "support/real_window.h"

#include "support/real_program.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The central panel's top edge, in points: the controls below it are the
// page's (and, while a recording runs, the bottom bar's and the dialogs').
std::optional<float> central_top()
{
    const ImGuiWindow* central = ImGui::FindWindowByName("##central");
    if (!central)
        return std::nullopt;
    return central->Pos.y;
}

bool in_central(const ProbedItem& item)
{
    std::optional<float> top = central_top();
    return top && item.min.y >= *top;
}

} // namespace

const WidgetProbe& WindowView::probe() const
{
    return app.ui->probe;
}

bool WindowView::shows(std::string_view label) const
{
    return probe().find(label) || probe().shows_text(label);
}

bool WindowView::central_shows(std::string_view label) const
{
    for (const ProbedItem& item : probe().items)
        if (item.label == label && in_central(item))
            return true;
    return probe().shows_text(label);
}

bool WindowView::central_shows_part(std::string_view words) const
{
    for (const ProbedItem& item : probe().items)
        if (item.label.find(words) != std::string::npos && in_central(item))
            return true;
    for (const std::string& text : probe().texts)
        if (text.find(words) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> WindowView::central_controls() const
{
    std::vector<std::string> labels;
    for (const ProbedItem& item : probe().items)
        if (in_central(item))
            labels.push_back(item.label);
    return labels;
}

namespace {

bool same_place(const ProbedItem& a, const ProbedItem& b)
{
    return a.label == b.label && a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x &&
           a.max.y == b.max.y;
}

} // namespace

bool WindowView::steady(std::string_view label) const
{
    const ProbedItem* now = probe().find(label);
    const ProbedItem* before = previous_.find(label);
    return now && before && same_place(*now, *before);
}

bool WindowView::settled() const
{
    // A reading under way would change what the page shows.
    if (!wait_page_facts_idle(app.facts, std::chrono::steady_clock::now()))
        return false;
    const WidgetProbe& now = probe();
    return frames_in_step >= 2 && now.texts == previous_.texts &&
           std::equal(now.items.begin(), now.items.end(), previous_.items.begin(), previous_.items.end(), same_place);
}

std::string WindowView::describe() const
{
    std::string out = "title \"" + frame.title + "\"\n";
    for (const ProbedItem& item : probe().items)
        out += "  control \"" + item.label + "\" at " + std::to_string(std::lround(item.min.x)) + "," +
               std::to_string(std::lround(item.min.y)) + "\n";
    for (const std::string& text : probe().texts)
        out += "  text \"" + text + "\"\n";
    return out;
}

RgbaImage WindowView::pixels() const
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    RgbaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    std::vector<uint8_t> bottom_up(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(bottom_up.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row), row,
                    image.pixels.begin() + static_cast<ptrdiff_t>(y * row));
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255; // the window is opaque whatever the buffer's alpha says
    return image;
}

bool WindowView::save_png(const fs::path& file) const
{
    return ::save_png(pixels(), file);
}

bool WindowView::click(std::string_view label)
{
    const ProbedItem* item = probe().find(label);
    if (!item)
        return false;
    // Points to window pixels; xdotool places the pointer relative to the window.
    const float ppp = app.ui->pixels_per_point;
    const long x = std::lround((item->min.x + item->max.x) / 2 * ppp);
    const long y = std::lround((item->min.y + item->max.y) / 2 * ppp);
    // Raised first: another program's window (OBS's own) may lie over it.
    const std::string window = std::to_string(glfwGetX11Window(glfwGetCurrentContext()));
    auto xdotool = spawn_process("xdotool", {"windowraise", window, "mousemove", "--window", window,
                                             std::to_string(x), std::to_string(y), "click", "1"});
    if (!xdotool)
        return false;
    clicks_.push_back(std::move(*xdotool));
    return true;
}

std::expected<void, std::string> run_window_steps(WindowOptions options, const AppFactory& create,
                                                  std::vector<WindowStep> steps)
{
    std::vector<Child> clicks;
    WidgetProbe previous; // what the frame before drew
    size_t current = 0;
    int frames_in_step = 0;
    auto step_began = std::chrono::steady_clock::now();
    std::optional<std::string> failure;

    auto run_steps = [&](App& app, FrameIo& frame) {
        while (current < steps.size()) {
            WindowStep& step = steps[current];
            if (frames_in_step == 0)
                step_began = std::chrono::steady_clock::now();
            ++frames_in_step;
            WindowView view(app, frame, clicks, previous, frames_in_step);
            if (step.ready && !step.ready(view)) {
                if (step.working && step.working(view))
                    step_began = std::chrono::steady_clock::now();
                else if (std::chrono::steady_clock::now() - step_began > step.limit) {
                    const fs::path picture = test_artifacts_dir() / "real-window-timeout.png";
                    failure = "timed out waiting for " + step.what + " (picture: " + picture.string() +
                              "); the last frame showed:\n" + view.describe();
                    (void)view.save_png(picture);
                    frame.close_now = true;
                    return;
                }
                frame.request_repaint_after(100ms);
                return;
            }
            if (step.act)
                step.act(view);
            ++current;
            frames_in_step = 0;
            // An action changes what the next frame draws: the next step
            // looks at that frame, not this one.
            if (step.act) {
                frame.request_repaint_after(0ms);
                return;
            }
        }
        frame.close_now = true;
    };
    options.after_frame = [&](App& app, FrameIo& frame) {
        std::erase_if(clicks, [](Child& child) { return child.try_wait().has_value(); });
        if (!app.ui->probe.enabled) {
            app.ui->probe.enabled = true; // the next frame is the first one probed
            frame.request_repaint_after(0ms);
            return;
        }
        run_steps(app, frame);
        previous = app.ui->probe;
    };

    auto run = run_window("Morvela", options, create);
    for (Child& child : clicks)
        child.wait_for(5s);
    if (!run)
        return std::unexpected("the window did not open: " + run.error());
    if (failure)
        return std::unexpected(*failure);
    return {};
}

AppServices real_window_services(uint16_t obs_port)
{
    AppServices services = real_app_services();
    // Whatever the build names, the tests' windows ask no site.
    services.update_site.reset();
    services.spawn_recorder = [obs_port](RepaintHandle repaint) {
        RecorderOptions options;
        options.obs_port = obs_port;
        return spawn_recorder(std::move(repaint), options);
    };
    return services;
}
