// Screens from the X server's RandR extension, indexed the way OBS's X11
// screen capture (xshm_input) indexes them: the active RandR monitors when
// the server has RandR 1.5, otherwise the CRTCs of the screen's resources.
#include "platform/monitors.h"

#include "platform/x11_display_linux.h"

#include <X11/extensions/Xrandr.h>

#include <memory>

namespace {

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

std::string atom_name(Display* display, Atom atom)
{
    if (atom == None)
        return {};
    std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atom));
    return name ? std::string(name.get()) : std::string();
}

std::vector<Monitor> list_randr_monitors(Display* display, Window root)
{
    int count = 0;
    std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(XRRGetMonitors(display, root, True, &count),
                                                                         &XRRFreeMonitors);
    std::vector<Monitor> list;
    if (!monitors)
        return list;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = monitors.get()[i];
        if (info.width <= 0 || info.height <= 0)
            continue;
        list.push_back(Monitor{std::to_string(i), atom_name(display, info.name), static_cast<uint32_t>(info.width),
                               static_cast<uint32_t>(info.height), info.primary != 0});
    }
    return list;
}

std::vector<Monitor> list_randr_crtcs(Display* display, Window root)
{
    std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
        XRRGetScreenResourcesCurrent(display, root), &XRRFreeScreenResources);
    std::vector<Monitor> list;
    if (!resources)
        return list;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    for (int i = 0; i < resources->ncrtc; ++i) {
        std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)> crtc(
            XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]), &XRRFreeCrtcInfo);
        // A CRTC that drives no output shows nothing; it keeps its index.
        if (!crtc || crtc->mode == None || crtc->noutput == 0 || crtc->width == 0 || crtc->height == 0)
            continue;
        std::string name;
        bool is_primary = false;
        for (int o = 0; o < crtc->noutput; ++o) {
            is_primary = is_primary || crtc->outputs[o] == primary;
            if (!name.empty())
                continue;
            std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> output(
                XRRGetOutputInfo(display, resources.get(), crtc->outputs[o]), &XRRFreeOutputInfo);
            if (output && output->name)
                name.assign(output->name, static_cast<size_t>(output->nameLen));
        }
        list.push_back(Monitor{std::to_string(i), name, crtc->width, crtc->height, is_primary});
    }
    return list;
}

} // namespace

std::vector<Monitor> list_monitors()
{
    auto display = open_x_display();
    if (!display)
        return {};
    Display* x = display->get();

    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(x, &event_base, &error_base) || !XRRQueryVersion(x, &major, &minor) ||
        (major == 1 && minor < 2))
        return {};
    Window root = DefaultRootWindow(x);
    std::vector<Monitor> list = (major > 1 || minor >= 5) ? list_randr_monitors(x, root) : list_randr_crtcs(x, root);
    // A screen unplugged while it was read answers with an error: the list
    // is then not to be trusted as OBS would index it.
    if (take_x_error(x).code != Success)
        return {};
    return list;
}
