// zenity's GTK file chooser. Its filter patterns are case-sensitive, so each
// extension is given in lower and upper case. A missing zenity, or one that
// fails, reads as a cancel.
#include "platform/file_dialog.h"

#include "platform/pipe.h"
#include "platform/process.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

std::string upper_case(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string lower_case(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Runs zenity and gives the path it printed on a success.
std::optional<fs::path> run_zenity(const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    options.stderr_target = OutputTarget::Null;
    auto child = spawn_process("zenity", args, options);
    if (!child)
        return std::nullopt;
    std::string printed = drain_pipe(child->take_stdout());
    const int code = child->wait();
    if (code != 0)
        return std::nullopt;
    if (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    if (printed.empty())
        return std::nullopt;
    return fs::path(printed);
}

} // namespace

std::vector<std::string> zenity_file_arguments(const std::string& title, const FileFilter& filter)
{
    std::vector<std::string> patterns;
    for (const std::string& extension : filter.extensions) {
        for (const std::string& pattern : {"*." + lower_case(extension), "*." + upper_case(extension)}) {
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
        }
    }
    std::string joined;
    for (const std::string& pattern : patterns)
        joined += (joined.empty() ? "" : " ") + pattern;
    return {"--file-selection", "--title=" + title, "--file-filter=" + filter.name + " | " + joined};
}

std::optional<fs::path> choose_file_to_open(const std::string& title, const FileFilter& filter)
{
    return run_zenity(zenity_file_arguments(title, filter));
}
