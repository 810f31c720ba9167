// The desktop's own folder chooser, for the settings' recordings folder.
//
//   if (auto folder = choose_folder("Dossier où ranger les enregistrements", start))
//       use(*folder);
//
// Blocks the calling thread until the user closes the dialog. Interface
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder the user picked, opened first inside `start` when given.
// Nothing when the user cancels, or when no dialog can be shown at all
// (that counts as a cancel: nothing is reported).
std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                   const std::optional<std::filesystem::path>& start);
