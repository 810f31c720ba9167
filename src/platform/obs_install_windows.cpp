#include "platform/obs_install.h"

#include "platform/env.h"

namespace fs = std::filesystem;

std::string_view obs_executable_file_name()
{
    return "obs64.exe";
}

std::optional<fs::path> standard_obs_executable()
{
    auto program_files = program_files_base();
    if (!program_files)
        return std::nullopt;
    return *program_files / "obs-studio" / "bin" / "64bit" / "obs64.exe";
}

ObsCopySource native_obs_copy_source()
{
    return ObsCopySource::ReleaseArchive;
}
