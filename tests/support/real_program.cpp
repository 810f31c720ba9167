#include "support/real_program.h"
#include "support/window_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stb/stb_image_write.h>

#include <bit>
#include <system_error>

namespace fs = std::filesystem;

namespace {

Display* as_display(const std::shared_ptr<void>& held)
{
    return static_cast<Display*>(held.get());
}

// The shown top-level window of that process; another program (or an earlier
// run) on the same display is never taken for it.
std::optional<Window> find_shown_window(Display* display, Window parent, long pid)
{
    Window root = 0;
    Window parent_out = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_out, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (window_pid(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
        if (!found)
            found = find_shown_window(display, children[i], pid);
    }
    if (children)
        XFree(children);
    return found;
}

int mask_shift(unsigned long mask)
{
    return mask == 0 ? 0 : std::countr_zero(mask);
}

// Errors of requests about a window that has just gone are expected here.
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

std::expected<RealProgram, std::string>
RealProgram::start(const fs::path& home, const std::string& update_url,
                   const std::vector<std::pair<std::string, std::string>>& extra)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::unexpected("the test display cannot be opened (DISPLAY is not set or not served)");
    XSetErrorHandler(ignore_x_error);

    SpawnOptions options;
    options.environment = {{"LOCALAPPDATA", home.string()},
                           {"USERPROFILE", home.string()},
                           {"MORVELA_UPDATE_URL", update_url}};
    for (const auto& [name, value] : extra) {
        std::erase_if(options.environment, [&](const auto& set) { return set.first == name; });
        options.environment.emplace_back(name, value);
    }
    auto child = spawn_process(MORVELA_BINARY, {}, options);
    if (!child) {
        XCloseDisplay(display);
        return std::unexpected(child.error());
    }
    RealProgram program;
    program.child_ = std::move(*child);
    program.display_ = std::shared_ptr<void>(display, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
    return program;
}

bool RealProgram::wait_for_window(std::chrono::milliseconds limit)
{
    Display* display = as_display(display_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (child_.try_wait())
            return false;
        if (auto found = find_shown_window(display, DefaultRootWindow(display), static_cast<long>(pid()))) {
            window_ = *found;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<std::string> RealProgram::title() const
{
    Display* display = as_display(display_);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // _NET_WM_NAME carries UTF-8 ("●", "—"), which WM_NAME cannot.
    if (XGetWindowProperty(display, window_, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) != Success ||
        !data)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(data), items);
    XFree(data);
    return text;
}

std::pair<int, int> RealProgram::size() const
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(as_display(display_), window_, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

RgbaImage RealProgram::grab() const
{
    Display* display = as_display(display_);
    XRaiseWindow(display, window_);
    XSync(display, False);
    auto [width, height] = size();
    RgbaImage shot;
    if (width <= 0 || height <= 0)
        return shot;
    XImage* image = XGetImage(display, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width_px = width;
    shot.height_px = height;
    shot.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const int red = mask_shift(image->red_mask);
    const int green = mask_shift(image->green_mask);
    const int blue = mask_shift(image->blue_mask);
    uint8_t* out = shot.pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, out += 4) {
            const unsigned long value = XGetPixel(image, x, y);
            out[0] = static_cast<uint8_t>((value & image->red_mask) >> red);
            out[1] = static_cast<uint8_t>((value & image->green_mask) >> green);
            out[2] = static_cast<uint8_t>((value & image->blue_mask) >> blue);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return shot;
}

void RealProgram::request_close() const
{
    send_close_request(as_display(display_), window_);
}

bool RealProgram::click(int x, int y) const
{
    XRaiseWindow(as_display(display_), window_);
    XSync(as_display(display_), False);
    const std::string window = std::to_string(window_);
    auto xdotool = spawn_process("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y),
                                             "click", "1"});
    return xdotool && xdotool->wait_for(std::chrono::seconds(10)) == 0;
}

uint32_t pixel_rgb(const RgbaImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width_px || y >= image.height_px)
        return 0;
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width_px) +
                                      static_cast<size_t>(x)) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
}

size_t count_pixels(const RgbaImage& image, int x0, int y0, int x1, int y1, uint32_t rgb)
{
    size_t count = 0;
    for (int y = std::max(0, y0); y < std::min(y1, image.height_px); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, image.width_px); ++x)
            count += pixel_rgb(image, x, y) == rgb;
    return count;
}

bool save_png(const RgbaImage& image, const fs::path& file)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    return image.width_px > 0 &&
           stbi_write_png(file.c_str(), image.width_px, image.height_px, 4, image.pixels.data(),
                          image.width_px * 4) != 0;
}

fs::path test_artifacts_dir()
{
    return fs::path(MORVELA_BINARY).parent_path() / "test-artifacts";
}
