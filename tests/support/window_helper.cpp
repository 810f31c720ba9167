#include "support/window_helper.h"

#include <X11/Xlib.h>

std::expected<Child, std::string> start_window_helper(const std::vector<std::string>& args,
                                                      const std::filesystem::path& program)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    auto child = spawn_process(program, args, options);
    if (!child)
        return std::unexpected(child.error());
    PipeReader out = child->take_stdout();
    std::string text;
    char buffer[64];
    while (text.find('\n') == std::string::npos) {
        auto read = out.read_some(buffer);
        if (!read && read.error() == PipeReadError::Interrupted)
            continue;
        if (!read || *read == 0)
            return std::unexpected("the window helper ended before its windows were shown");
        text.append(buffer, *read);
    }
    if (text != "ready\n")
        return std::unexpected("unexpected output from the window helper: " + text);
    return std::move(*child);
}

std::shared_ptr<void> hold_display_open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::shared_ptr<void>(display, [](void* held) { XCloseDisplay(static_cast<Display*>(held)); });
}
