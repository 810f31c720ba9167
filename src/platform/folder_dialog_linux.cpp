// zenity's file selection in folder mode. Exit code 0 gives the chosen path
// on standard output, 1 a cancel; anything else, or no zenity, a cancel.
#include "platform/folder_dialog.h"

#include "platform/pipe.h"
#include "platform/process.h"

#include <string>
#include <vector>

std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                   const std::optional<std::filesystem::path>& start)
{
    std::vector<std::string> args = {"--file-selection", "--directory", "--title=" + title};
    // A trailing separator opens the dialog inside the folder rather than in
    // its parent with the folder selected.
    if (start && start->is_absolute())
        args.push_back("--filename=" + (*start / "").string());
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    options.stderr_target = OutputTarget::Null; // GTK's warnings are no answer
    auto child = spawn_process("zenity", args, options);
    if (!child)
        return std::nullopt;
    std::string text = drain_pipe(child->take_stdout());
    if (child->wait() != 0)
        return std::nullopt;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::filesystem::path chosen(text);
    if (text.empty() || !chosen.is_absolute())
        return std::nullopt;
    return chosen;
}
