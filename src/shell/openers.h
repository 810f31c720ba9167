// The window's openers: show a recording in the file manager, open a file or
// folder with its default program, open a web page. Each starts a program and
// returns at once; none reports a result. Called on the interface thread.
#pragma once

#include <filesystem>
#include <string>

// Shows the path: a regular file (links followed) is selected in its folder;
// a folder, a missing path or one whose metadata cannot be read is opened.
void reveal_in_explorer(const std::filesystem::path& path);

// Opens the path with the program associated with it (a folder opens in the
// file manager). The path is not examined beforehand.
void open_with_default_program(const std::filesystem::path& path);

// Opens the address in the default browser, only when it begins with
// "https://" exactly (lower case) and holds no double quote, carriage return
// or line feed; any other text does nothing, silently.
void open_url(const std::string& text);

// Opens the system's notification settings (where "Ne pas déranger" is
// turned on); nothing happens where the desktop offers no such panel.
void open_notification_settings();

// The path's text with every '/' turned into '\', as Windows programs expect it.
std::string to_backslashes(const std::filesystem::path& path);
