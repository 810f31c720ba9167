// The desktop's native dialog for choosing a file to open. The call shows a
// modal dialog and blocks its thread until the user closes it.
//
//   FileFilter videos{"Vidéos et sons", {"mp4", "mkv", "mov"}};
//   if (std::optional<std::filesystem::path> file = choose_file_to_open("Vidéo à transcrire", videos))
//       use(*file);
//
// A cancelled dialog, and one that cannot be shown at all, give nothing.
// Called on the interface thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One named group of file extensions (without the dot). Any case of an
// extension matches: "mp4" also lets "MP4" through.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The full path of the file chosen, or nothing.
std::optional<std::filesystem::path> choose_file_to_open(const std::string& title, const FileFilter& filter);

// The arguments given to zenity for that dialog (exposed for tests).
std::vector<std::string> zenity_file_arguments(const std::string& title, const FileFilter& filter);
