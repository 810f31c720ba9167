// The freedesktop way: xdg-open for folders, files and addresses, and the
// file manager's D-Bus interface (org.freedesktop.FileManager1) to show a
// file selected in its folder.
#include "platform/open.h"

#include "platform/process.h"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The longest a file manager may take to answer ShowItems before the plain
// folder is opened instead.
constexpr int SHOW_ITEMS_REPLY_MS = 5000;

// Absolute paths cannot start with '-', so xdg-open never takes the target
// for an option of its own.
std::optional<fs::path> absolute_path(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error || absolute.empty())
        return std::nullopt;
    return absolute;
}

void start_xdg_open(const std::string& target)
{
    // A failure to start is not reported: the user sees that nothing opened.
    (void)spawn_detached("xdg-open", {target});
}

// file:// followed by the path with every byte outside the unreserved set
// and '/' percent-encoded. No ',' survives, so dbus-send's array syntax
// (which splits at commas) receives the address whole.
std::string file_uri(const fs::path& absolute)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char byte : absolute.native()) {
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                     byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri += static_cast<char>(byte);
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 0x0F];
        }
    }
    return uri;
}

// Asks the file manager to show the file; true once it accepted the request.
bool request_show_items(const std::string& uri)
{
    SpawnOptions options;
    options.hidden = true;
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    // --print-reply makes dbus-send wait for the answer, so a missing file
    // manager shows in its exit code.
    auto child = spawn_process("dbus-send",
                               {"--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                "--print-reply", "--reply-timeout=" + std::to_string(SHOW_ITEMS_REPLY_MS),
                                "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                                "array:string:" + uri, "string:"},
                               options);
    if (!child)
        return false;
    // A dbus-send still running past its own time-out is killed and reaped
    // when the Child is dropped.
    auto code = child->wait_for(std::chrono::milliseconds(SHOW_ITEMS_REPLY_MS + 2000));
    return code && *code == 0;
}

} // namespace

void show_file_in_folder(const fs::path& file)
{
    auto absolute = absolute_path(file);
    if (!absolute)
        return;
    // The answer from the file manager decides between the selection and the
    // plain folder; waiting for it belongs on a thread of its own, not on the
    // interface thread.
    try {
        std::thread([absolute = *absolute] {
            if (!request_show_items(file_uri(absolute)))
                start_xdg_open(absolute.parent_path().native());
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the folder at least opens.
        start_xdg_open(absolute->parent_path().native());
    }
}

void open_folder_window(const fs::path& folder)
{
    if (auto absolute = absolute_path(folder))
        start_xdg_open(absolute->native());
}

void open_path_with_default_program(const fs::path& path)
{
    if (auto absolute = absolute_path(path))
        start_xdg_open(absolute->native());
}

void open_url_in_browser(const std::string& url)
{
    start_xdg_open(url);
}

void open_notification_settings_panel()
{
    // GNOME's settings program has a notifications panel ("Ne pas déranger"
    // included); other desktops have none we can name, and a missing program
    // is not reported.
    (void)spawn_detached("gnome-control-center", {"notifications"});
}
