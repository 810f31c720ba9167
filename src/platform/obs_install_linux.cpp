#include "platform/obs_install.h"

#include "platform/env.h"

namespace fs = std::filesystem;

std::string_view obs_executable_file_name()
{
    return "obs64";
}

std::optional<fs::path> standard_obs_executable()
{
    // Tests stand a fake or a missing OBS in for the package's.
    if (auto chosen = env_var("MORVELA_SYSTEM_OBS")) {
        fs::path path(*chosen);
        if (!path.is_absolute())
            return std::nullopt;
        return path;
    }
    return fs::path("/usr/bin/obs");
}

ObsCopySource native_obs_copy_source()
{
    return ObsCopySource::StandardInstallation;
}
