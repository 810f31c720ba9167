#include "platform/obs_process.h"

#include "platform/x11_windows.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CONFIG_VARIABLE = "XDG_CONFIG_HOME";

fs::path obs_config_home(const fs::path& obs_root)
{
    return obs_root / "config";
}

// Two spellings of one file or folder: the same text once normalised, or the
// same place once links are resolved.
bool same_path(const fs::path& a, const fs::path& b)
{
    if (a.lexically_normal() == b.lexically_normal())
        return true;
    std::error_code error_a;
    std::error_code error_b;
    fs::path resolved_a = fs::weakly_canonical(a, error_a);
    fs::path resolved_b = fs::weakly_canonical(b, error_b);
    return !error_a && !error_b && resolved_a == resolved_b;
}

// The system shows the executable of a process whose file was deleted or
// replaced since it started (an update of the copy) under the old path with
// this suffix; the process is still that copy's OBS.
fs::path without_deleted_suffix(const fs::path& exe)
{
    constexpr std::string_view suffix = " (deleted)";
    const std::string& text = exe.native();
    if (text.ends_with(suffix))
        return fs::path(text.substr(0, text.size() - suffix.size()));
    return exe;
}

// One variable of the environment a process was started with; nothing when
// it is unset or the environment cannot be read (another user's process).
std::optional<std::string> started_environment_variable(ProcessId pid, std::string_view name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    std::string_view rest = block;
    while (!rest.empty()) {
        std::string_view entry = rest.substr(0, rest.find('\0'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
    }
    return std::nullopt;
}

} // namespace

std::vector<std::pair<std::string, std::string>> obs_launch_environment(const fs::path& obs_root)
{
    return {{std::string(CONFIG_VARIABLE), obs_config_home(obs_root).string()}};
}

const std::vector<std::string>& obs_extra_args()
{
    static const std::vector<std::string> args = {"--multi"};
    return args;
}

std::vector<ProcessId> find_obs_copy_processes(const fs::path& obs_exe, const fs::path& obs_root)
{
    const fs::path config_home = obs_config_home(obs_root);
    std::vector<ProcessId> found;
    for (const ProcessInfo& process : list_processes()) {
        // The executable first: it rules out nearly every process without
        // opening anything more.
        if (!same_path(without_deleted_suffix(process.exe), obs_exe))
            continue;
        // The same executable run by hand (the standard installation, say)
        // keeps its settings elsewhere and is the user's, not the program's.
        auto config = started_environment_variable(process.pid, CONFIG_VARIABLE);
        if (config && same_path(*config, config_home))
            found.push_back(process.pid);
    }
    return found;
}

size_t ask_obs_to_close(ProcessId pid)
{
    // 0 would pick every window that names no process, and the signal
    // below would reach a whole process group.
    if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX))
        return 0;
    size_t asked = 0;
    if (auto windows = list_top_level_windows()) {
        // The shown windows first: that is OBS's main window unless it sits
        // in the notification area. Its close ends OBS; a hidden dock asked
        // first would instead put up a notice about closing docks, which
        // holds the main window's close until someone answers it.
        std::stable_partition(windows->begin(), windows->end(),
                              [](const TopLevelWindow& window) { return window.visible; });
        for (const TopLevelWindow& window : *windows)
            if (window.pid == pid && close_window(window.id))
                ++asked;
    }
    if (asked > 0)
        return asked;
    // No window to ask (OBS still starting, or no display): OBS handles an
    // interrupt like a click on its close button.
    ::kill(static_cast<pid_t>(pid), SIGINT);
    return 0;
}
