/*
 * Takes a downloaded OBS archive through extraction into a staging folder, a check for the
 * executable, the portable-mode marker and the swap into the target folder, and separately sweeps
 * the OBS data folder. activate_obs_copy chains prepare_staging_folder, extract_obs_archive and
 * activate_staged_obs_copy in that order, stopping at the first failure and returning its text.
 * clean_obs_folder calls none of them.
 */
#include "obs/install_archive.h"

#include "files/safe_write.h"
#include "obs/copy_layout.h"
#include "obs/install_lookup.h"
#include "platform/os_error.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "tools/error_texts.h"

#include <chrono>

namespace fs = std::filesystem;

namespace {

// Working files written within this hour of now are taken to belong to a running installation and
// are spared by clean_obs_folder.
constexpr std::chrono::seconds WORKING_FILE_GRACE{3600};

ExtractionOptions obs_extraction_options(const ExtractionLimits& limits)
{
    ExtractionOptions options;
    options.limits = limits;
    options.texts.unreadable = "Archive d'OBS illisible";
    options.texts.unsafe_name = "Chemin dangereux dans l'archive : installation annulée.";
    options.texts.too_large = "L'archive est anormalement volumineuse : installation annulée.";
    // obs_exe_path of an empty root gives the relative bin/64bit/<executable>, naming the
    // executable by its place inside the archive.
    options.programs = {obs_exe_path({})};
    return options;
}

} // namespace

std::expected<void, std::string> extract_obs_archive(const fs::path& archive_path, const fs::path& staging,
                                                     const ExtractionLimits& limits)
{
    if (auto extracted = extract_archive(archive_path, staging, obs_extraction_options(limits)); !extracted)
        return extracted;
    // An archive that extracts without error but has no executable at bin/64bit, for instance
    // because its files sit under an extra top folder, is rejected here.
    if (!is_existing_regular_file(obs_exe_path(staging)))
        return std::unexpected(std::string("L'archive ne contient pas obs64.exe."));
    return {};
}

std::string locked_obs_copy_error(const std::error_code& error)
{
    return "Ancienne copie d'OBS verrouillée : " + os_error_text(error);
}

std::expected<void, std::string> activate_staged_obs_copy(const fs::path& staging, const fs::path& target)
{
    // The marker is created and closed with nothing written, so it is empty; a failure to close is
    // reported like a failure to create.
    auto file = OutputFile::create(portable_mode_path(staging));
    if (!file)
        return std::unexpected(std::string(PORTABLE_MODE_FILE) + " : " + os_error_text(file.error()));
    if (auto closed = file->close(); !closed)
        return std::unexpected(std::string(PORTABLE_MODE_FILE) + " : " + os_error_text(closed.error()));

    // The old copy is removed before the rename so the target name is free; if removal fails,
    // nothing is renamed.
    if (auto removed = remove_installed_copy(target); !removed)
        return std::unexpected(locked_obs_copy_error(removed.error()));

    // A failure here leaves the staging folder in place for the caller to delete.
    if (auto renamed = rename_with_retries(staging, target); !renamed)
        return std::unexpected("Activation de la nouvelle version impossible : " + os_error_text(renamed.error()));
    return {};
}

std::expected<void, std::string> activate_obs_copy(const fs::path& archive, const fs::path& staging,
                                                   const fs::path& target, const ExtractionLimits& limits)
{
    if (auto prepared = prepare_staging_folder(staging); !prepared)
        return std::unexpected(os_error_text(prepared.error()));
    if (auto extracted = extract_obs_archive(archive, staging, limits); !extracted)
        return extracted;
    return activate_staged_obs_copy(staging, target);
}

static bool is_working_name(std::string_view name)
{
    // For version 30.1 these match 30.1.staging, 30.1.download.zip and 30.1.download.part, the
    // three working names the installation uses.
    return name.ends_with(".staging") || name.ends_with(".part") || name.ends_with(".download.zip");
}

static bool is_recent(const fs::directory_entry& entry)
{
    std::error_code error;
    fs::file_time_type changed = entry.last_write_time(error);
    if (error)
        return true; // unreadable: spared, like every entry that cannot be read
    // A write time later than now also exceeds now minus the grace, so future-dated entries count
    // as recent.
    return changed > fs::file_time_type::clock::now() - WORKING_FILE_GRACE;
}

void clean_obs_folder(const fs::path& data_dir, std::string_view keep)
{
    std::error_code error;
    // Listing stops at the first error, so a missing obs folder makes the sweep do nothing.
    for (fs::directory_iterator it(data_dir / "obs", error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        if (name == keep)
            continue;
        if (is_working_name(name) && is_recent(entry))
            continue;

        std::error_code ignored;
        // The followed status tells whether the entry leads to a folder, the entry's own status
        // whether it is a link; a link to a folder goes to fs::remove, which deletes the link and
        // not its target.
        fs::file_status followed = fs::status(entry.path(), ignored);
        fs::file_status own = fs::symlink_status(entry.path(), ignored);
        if (fs::is_directory(followed) && !fs::is_symlink(own)) {
            // Files held open are not protected against removal here, so a
            // copy in use is recognised by its running executable.
            fs::path exe = obs_exe_path(entry.path());
            // Only a folder holding the executable is checked, and the process lookup is by that
            // exact path; a folder without it is removed outright.
            if (is_existing_regular_file(exe) && !find_processes_by_exe(exe).empty())
                continue;
            fs::remove_all(entry.path(), ignored);
        } else {
            fs::remove(entry.path(), ignored);
        }
    }
}
