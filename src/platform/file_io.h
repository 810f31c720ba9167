// The file operations whose durability or error kinds differ between
// systems. Errors are the system's own codes, unchanged; callers turn them
// into sentences with os_error_text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Who may read a file the program creates.
enum class FileAccess : unsigned char {
    Default,   // as the system's defaults allow
    OwnerOnly, // its owner alone, from its creation on: for files that hold a secret
};

// Creates the file or truncates it (a link at `path` is followed), writes
// every byte and has the system put the data on the disk before returning.
// On failure the file may be left partly written.
[[nodiscard]] std::expected<void, std::error_code> write_file_to_disk(const std::filesystem::path& path,
                                                                      std::string_view bytes);

// Writes `bytes` into a new file at `path` and has the system put the data
// on the disk before returning, so that a later rename can never expose an
// empty or partial file after a power cut. Whatever file or link stands at
// `path` is removed first, never followed, and the new file is created
// exclusively: no byte reaches a file that has another name too (a hard
// link) or lies elsewhere (a symbolic link's target), and no one who opened
// the old file reads the new bytes. A folder at `path` is left, and the
// write fails on it. On failure the new file may be left partly written.
[[nodiscard]] std::expected<void, std::error_code> write_new_file_to_disk(const std::filesystem::path& path,
                                                                          std::string_view bytes,
                                                                          FileAccess access = FileAccess::Default);

// The whole content of a regular file. Anything else (a folder, a named
// pipe, a device) is refused without waiting for it: the file is opened
// without blocking and examined before the first read, so a pipe put in a
// file's place cannot hold the caller for ever.
[[nodiscard]] std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path);

// Has the system put the folder's entries (a rename just made in it) on the
// disk. Systems that keep folder metadata durable by themselves succeed.
[[nodiscard]] std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder);

// Whether the error says that a file or folder on the path does not exist,
// the one kind of failure that waiting cannot mend.
bool is_not_found_error(const std::error_code& error);
