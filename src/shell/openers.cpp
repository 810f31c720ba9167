#include "shell/openers.h"

#include "files/file_presence.h"
#include "platform/open.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

void reveal_in_explorer(const fs::path& path)
{
    if (is_existing_regular_file(path))
        show_file_in_folder(path);
    else
        open_folder_window(path);
}

void open_with_default_program(const fs::path& path)
{
    open_path_with_default_program(path);
}

void open_url(const std::string& text)
{
    if (!text.starts_with("https://"))
        return;
    if (text.find_first_of("\"\r\n") != std::string::npos)
        return;
    open_url_in_browser(text);
}

void open_notification_settings()
{
    open_notification_settings_panel();
}

std::string to_backslashes(const fs::path& path)
{
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}
