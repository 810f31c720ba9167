// Starts the real program under the test display, finds its window and
// closes it the way a window manager would.
#include <gtest/gtest.h>

#include "support/window_close.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The shown window with this title that belongs to this process: another
// program (or an earlier run) on the same display must not be taken for it.
std::optional<Window> find_program_window(Display* display, Window parent, const std::string& title, pid_t pid)
{
    Window root = 0;
    Window parent_out = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_out, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes{};
            if (title == name && window_pid(display, children[i]) == pid &&
                XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = find_program_window(display, children[i], title, pid);
    }
    if (children)
        XFree(children);
    return found;
}

// Kills the program if the test ends early, so no window outlives a failure.
struct ChildGuard {
    pid_t pid = 0;
    bool reaped = false;
    ~ChildGuard()
    {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

} // namespace

TEST(ProgramWindow, OpensAtItsSizeAndClosesCleanly)
{
    const char* display_name = std::getenv("DISPLAY");
    ASSERT_NE(display_name, nullptr) << "the real tests run under a display (scripts/test starts Xvfb)";
    Display* display = XOpenDisplay(display_name);
    ASSERT_NE(display, nullptr);

    // The program's data goes to a throw-away folder.
    char data_template[] = "/tmp/morvela-window-XXXXXX";
    ASSERT_NE(mkdtemp(data_template), nullptr);
    std::string local_app_data = std::string("LOCALAPPDATA=") + data_template;
    std::string user_profile = std::string("USERPROFILE=") + data_template;
    // No OBS is found there, so the preparation screen starts an installation:
    // from a system OBS that does not exist, it ends at once and writes nothing.
    std::string system_obs = std::string("MORVELA_SYSTEM_OBS=") + data_template + "/absent/obs";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(local_app_data.data());
    env.push_back(user_profile.data());
    env.push_back(system_obs.data());
    env.push_back(nullptr);

    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(MORVELA_BINARY), nullptr};
    ASSERT_EQ(posix_spawn(&pid, MORVELA_BINARY, nullptr, nullptr, argv, env.data()), 0);
    ChildGuard guard{pid};

    std::optional<Window> window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!window && std::chrono::steady_clock::now() < deadline) {
        window = find_program_window(display, DefaultRootWindow(display), "Morvela", pid);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(window) << "no window titled Morvela appeared";

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    EXPECT_EQ(attributes.width, 820);
    EXPECT_EQ(attributes.height, 660);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.min_height, 480);

    // The embedded icon is set: 256 x 256 pixels after the two size words.
    Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* icon = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, *window, icon_atom, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after,
                                 &icon),
              Success);
    ASSERT_EQ(items, 2u);
    EXPECT_EQ(reinterpret_cast<long*>(icon)[0], 256);
    EXPECT_EQ(reinterpret_cast<long*>(icon)[1], 256);
    XFree(icon);

    send_close_request(display, *window); // as a window manager does

    auto code = wait_for_exit(pid, std::chrono::seconds(10));
    guard.reaped = code.has_value();
    EXPECT_EQ(code, std::optional<int>(0));
    XCloseDisplay(display);

    // No imgui.ini or other stray file was written.
    EXPECT_EQ(std::system((std::string("test -z \"$(ls -A ") + data_template + ")\"").c_str()), 0);
    std::system((std::string("rm -rf ") + data_template).c_str());
}
