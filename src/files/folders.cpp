/*
 * Builds the data and recordings folders from bases read from the environment. A base that cannot
 * be found gives none, and a configured recordings folder takes precedence over the default one.
 */
#include "files/folders.h"

#include "platform/env.h"

namespace fs = std::filesystem;

std::optional<fs::path> data_dir()
{
    auto base = local_app_data_base();
    if (!base)
        return std::nullopt;
    return *base / "Vardelis";
}

std::optional<fs::path> default_recordings_dir()
{
    auto profile = user_profile_base();
    if (!profile)
        return std::nullopt;
    // A fixed "Videos" name: a Videos library moved elsewhere is not followed.
    return *profile / "Videos" / "Enregistrements de formation";
}

std::optional<fs::path> effective_recordings_dir(const std::optional<fs::path>& configured)
{
    // An empty configured path is still the candidate rather than the default, and it fails the
    // absolute check.
    std::optional<fs::path> candidate = configured ? configured : default_recordings_dir();
    if (!candidate || !candidate->is_absolute())
        return std::nullopt;
    return candidate;
}
