// Files that only the user may touch, for the program's own update
// installer: downloaded into a folder of the system's temporary folder, then
// run. Where that folder is shared between users (/tmp), another user could
// otherwise create it first or plant a link and have the program write, and
// run, a file of theirs.
//
//     fs::path folder = update_installer_folder();
//     if (!create_private_folder(folder)) ...
//     auto file = OutputFile::create_private(folder / name);
//     ... write, check the size and digest ...
//     if (!allow_owner_execution(folder / name)) ...
//
// Errors are the system's own codes, unchanged.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

// The update installer's folder inside the system's temporary folder: one
// per user ("Morvela-update-<user id>") where users share that folder,
// "Morvela-update" where each user has their own.
std::filesystem::path update_installer_folder();

// Creates the folder and its missing parents; the folder itself is created
// for its owner alone. An existing folder is accepted only when it is a
// folder (not a link to one) owned by the user and closed to everyone else.
[[nodiscard]] std::expected<void, std::error_code> create_private_folder(const std::filesystem::path& folder);

// Lets the file's owner run it (and nobody else read it), refusing a link in
// its place.
[[nodiscard]] std::expected<void, std::error_code> allow_owner_execution(const std::filesystem::path& file);
