/*
 * Linux side of the private-file helpers: each created folder is checked with lstat afterwards,
 * and the mode change goes through a descriptor opened with O_NOFOLLOW.
 */
#include "platform/private_files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::error_code last_error()
{
    return {errno, std::system_category()};
}

} // namespace

fs::path update_installer_folder()
{
    std::error_code ignored;
    fs::path temp = fs::temp_directory_path(ignored);
    if (temp.empty())
        temp = "/tmp";
    return temp / ("Morvela-update-" + std::to_string(::geteuid()));
}

std::expected<void, std::error_code> create_private_folder(const fs::path& folder)
{
    std::error_code error;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), error);
        if (error)
            return std::unexpected(error);
    }
    // EEXIST is accepted because the checks below verify the folder, whoever made it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(last_error());
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::unexpected(last_error());
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    // A folder owned by another user is refused, as is any group or other bit: mode 0755 gives
    // 0755 & 077 = 055.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    return {};
}

std::expected<void, std::error_code> allow_owner_execution(const fs::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(last_error());
    std::expected<void, std::error_code> result;
    // fchmod on the opened descriptor changes the file that was opened, whatever the path names
    // afterwards.
    if (::fchmod(fd, 0700) != 0)
        result = std::unexpected(last_error());
    ::close(fd);
    return result;
}
