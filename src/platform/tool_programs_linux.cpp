/*
 * Linux side: names stay bare, tools are copied from local programs, and the build folder comes
 * from the first absolute one of three environment variables.
 */
#include "platform/tool_programs.h"

#include "platform/env.h"

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

std::string program_file_name(std::string_view name)
{
    return std::string(name);
}

std::expected<void, std::error_code> make_program_executable(const fs::path& file)
{
    struct stat info {};
    // lstat, not stat, so a symbolic link is reported as such and refused by the S_ISREG check
    // with invalid_argument.
    if (::lstat(file.c_str(), &info) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    mode_t mode = info.st_mode & 07777;
    // Each read bit shifted two places lands on the same class's execute bit: 0640 gives 0750.
    mode |= (mode & 0444) >> 2; // execute wherever reading is allowed
    if (::chmod(file.c_str(), mode) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()));
    return {};
}

ToolSource native_tool_source()
{
    return ToolSource::LocalPrograms;
}

std::optional<LocalToolPrograms> local_tool_programs()
{
    auto absolute = [](const char* name) -> std::optional<fs::path> {
        auto value = env_var(name);
        // Unset, empty or relative values count as absent, so the next variable is tried.
        if (!value || value->empty() || !fs::path(*value).is_absolute())
            return std::nullopt;
        return fs::path(*value);
    };
    std::optional<fs::path> cache = absolute("MORVELA_TOOLS_CACHE");
    if (!cache) {
        if (auto xdg = absolute("XDG_CACHE_HOME"))
            cache = *xdg / "morvela" / "tools";
        else if (auto home = absolute("HOME"))
            cache = *home / ".cache" / "morvela" / "tools";
    }
    if (!cache)
        return std::nullopt;
    return LocalToolPrograms{"/usr/bin", *cache / "bin"};
}
