/*
 * Builds the OBS copy's paths by joining fixed folder names onto a root, without touching the
 * disk; obs_root_of_exe undoes obs_exe_path by climbing back three levels.
 */
#include "obs/copy_layout.h"

#include "platform/obs_install.h"

namespace fs = std::filesystem;

fs::path obs_exe_path(const fs::path& root)
{
    return root / "bin" / "64bit" / std::string(obs_executable_file_name());
}

std::optional<fs::path> obs_root_of_exe(const fs::path& obs_exe)
{
    fs::path root = obs_exe;
    for (int level = 0; level < 3; ++level) {
        fs::path parent = root.parent_path();
        // An empty parent (a relative path with too few levels) or a parent equal to itself (the
        // filesystem root) means the path is not three levels deep.
        if (parent.empty() || parent == root)
            return std::nullopt;
        root = std::move(parent);
    }
    return root;
}

fs::path obs_settings_dir(const fs::path& obs_root)
{
    return obs_root / "config" / "obs-studio";
}

fs::path portable_mode_path(const fs::path& obs_root)
{
    return obs_root / PORTABLE_MODE_FILE;
}
