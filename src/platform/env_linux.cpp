#include "platform/env.h"

#include <cstdlib>

namespace fs = std::filesystem;

std::optional<std::string> env_var(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

static std::optional<fs::path> absolute_env_path(const char* name)
{
    auto value = env_var(name);
    if (!value)
        return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

// LOCALAPPDATA still wins when set, so a test or a user can point the
// program at another data folder the same way on every system.
std::optional<fs::path> local_app_data_base()
{
    if (auto local = absolute_env_path("LOCALAPPDATA"))
        return local;
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    if (auto xdg = absolute_env_path("XDG_DATA_HOME"))
        return xdg;
    if (auto home = absolute_env_path("HOME"))
        return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> user_profile_base()
{
    if (env_var("USERPROFILE"))
        return absolute_env_path("USERPROFILE");
    return absolute_env_path("HOME");
}

std::optional<fs::path> program_files_base()
{
    return absolute_env_path("ProgramFiles");
}
