// Hands files, folders and web addresses to the desktop: the file manager
// and the programs the user associated with each kind of file.
//
// Every call starts a program and returns at once: nothing is waited for and
// nothing is reported; the user sees the effect or its absence. The target
// always reaches the started program as one argument, never through a shell.
// Called on the interface thread.
#pragma once

#include <filesystem>
#include <string>

// Opens the folder that holds `file` in the file manager, with the file
// selected where the file manager can do so.
void show_file_in_folder(const std::filesystem::path& file);

// Opens a folder (or any path that is not a regular file) in the file manager.
void open_folder_window(const std::filesystem::path& folder);

// Opens a file with the program associated with it; a folder opens in the
// file manager. The path is not examined beforehand.
void open_path_with_default_program(const std::filesystem::path& path);

// Opens an address in the default browser. The caller has checked it.
void open_url_in_browser(const std::string& url);

// Opens the desktop's notification settings, where it has a panel for them.
void open_notification_settings_panel();
