/*
 * Starts, finds and ends the OBS process of the program's portable copy, with nothing held between
 * calls. launch_obs checks the path, resolves the portable root, refuses when a process of that
 * copy already runs, removes the shutdown markers, and only then spawns OBS detached with the
 * fixed arguments and obs_extra_args. find_obs_process and close_obs list the copy's processes
 * again on every call through obs_processes, so a close finds an OBS by the executable path alone.
 * close_obs polls after a polite request, forces only an id still listed, and then polls again.
 */
#include "obs/obs_instance.h"

#include "files/file_presence.h"
#include "obs/copy_layout.h"
#include "obs/obs_settings.h"
#include "platform/obs_process.h"
#include "platform/os_error.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Pause between two listings of the copy's processes, both while waiting after the polite request
// and after the force.
constexpr std::chrono::milliseconds CLOSE_POLL{200};
// Longest wait after the force before Killed is returned anyway; the last listing and sleep can
// add about one CLOSE_POLL to it.
constexpr std::chrono::seconds KILL_GRACE{5};

// u8string gives UTF-8 whatever the system's narrow encoding is; its char8_t bytes are copied
// unchanged into a std::string for the messages.
std::string path_text(const fs::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string sentinel_error(const std::error_code& error)
{
    return "Marqueurs d'arrêt d'OBS non supprimés : " + os_error_text(error);
}

// The system's reason from a spawn error ("Impossible de lancer <program> : <reason>").
std::string spawn_reason(const fs::path& program, const std::string& error)
{
    // Example: with a prefix of "Impossible de lancer /opt/obs/bin/64bit/obs" and an error of that
    // prefix plus " : Permission denied", this gives "Permission denied". The search starts after
    // the prefix, so a " : " inside the path itself is never taken as the separator.
    const std::string prefix = "Impossible de lancer " + program.string();
    if (error.starts_with(prefix)) {
        std::size_t separator = error.find(" : ", prefix.size());
        if (separator != std::string::npos)
            return error.substr(separator + 3);
    }
    // Any other message, or one without a separator, is kept whole so that no reason is lost.
    return error;
}

std::expected<ProcessId, std::string> spawn_obs(const fs::path& obs_exe, const fs::path& obs_root,
                                                const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.environment = obs_launch_environment(obs_root);
    options.working_dir = obs_exe.parent_path();
    // Both streams go to the null device, so the detached OBS writes nothing to the caller's
    // console.
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    // args is const, so the copy receives the extra arguments, which always follow the fixed ones.
    std::vector<std::string> all_args = args;
    const std::vector<std::string>& extra = obs_extra_args();
    all_args.insert(all_args.end(), extra.begin(), extra.end());
    auto pid = spawn_detached(obs_exe, all_args, options);
    if (!pid)
        return std::unexpected("Lancement d'OBS impossible : " + spawn_reason(obs_exe, pid.error()));
    return *pid;
}

std::vector<ProcessId> obs_processes(const fs::path& obs_exe)
{
    auto root = obs_root_of_exe(obs_exe);
    if (!root)
        return {}; // no copy can be laid out there, so no OBS of the program runs from it
    return find_obs_copy_processes(obs_exe, *root);
}

} // namespace

std::string_view obs_close_outcome_name(ObsCloseOutcome outcome)
{
    switch (outcome) {
    case ObsCloseOutcome::NotRunning:
        return "NotRunning";
    case ObsCloseOutcome::Closed:
        return "Closed";
    case ObsCloseOutcome::Killed:
        // Killed, and any value outside the enum, leave the switch and reach the single return
        // after it.
        break;
    }
    return "Killed";
}

std::vector<std::string> obs_launch_args(std::string_view profile, std::string_view collection)
{
    return {"--disable-shutdown-check", "--minimize-to-tray", "--profile", std::string(profile),
            "--collection",             std::string(collection)};
}

std::expected<size_t, std::string> remove_obs_sentinels(const fs::path& obs_root)
{
    const fs::path folder = obs_settings_dir(obs_root) / ".sentinel";
    std::error_code error;
    // The error_code overload never throws; a missing folder means there is nothing to remove, so
    // it counts as zero.
    fs::directory_iterator it(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory)
            return size_t{0};
        return std::unexpected(sentinel_error(error));
    }
    size_t removed = 0;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break; // an entry that cannot be read ends the listing; what was removed stays removed
        std::error_code entry_error;
        // Only regular files are removed. An entry whose type cannot be read is skipped and is not
        // reported.
        if (!it->is_regular_file(entry_error) || entry_error)
            continue;
        // remove gives false when nothing was deleted, so the count holds only files that really
        // went; a failed removal does not stop the loop.
        if (fs::remove(it->path(), entry_error) && !entry_error)
            ++removed;
    }
    return removed;
}

std::expected<fs::path, std::string> portable_obs_root(const fs::path& obs_exe)
{
    auto root = obs_root_of_exe(obs_exe);
    if (!root)
        return std::unexpected("Dossier d'OBS inattendu.");
    if (!is_existing_regular_file(portable_mode_path(*root)))
        return std::unexpected(
            "Cette copie d'OBS n'est pas en mode portable : ses réglages iraient dans le profil de l'utilisatrice.");
    return *root;
}

std::expected<ProcessId, std::string> launch_obs(const fs::path& obs_exe, std::string_view profile,
                                                 std::string_view collection)
{
    if (!obs_exe.is_absolute() || !is_existing_regular_file(obs_exe))
        return std::unexpected("OBS introuvable : " + path_text(obs_exe));
    auto root = portable_obs_root(obs_exe);
    if (!root)
        return std::unexpected(root.error());
    // This uses the root already resolved, so a bad root has been reported before any process
    // listing.
    std::vector<ProcessId> running = find_obs_copy_processes(obs_exe, *root);
    if (!running.empty())
        return std::unexpected("OBS est déjà lancé (processus " + std::to_string(running.front()) + ").");
    // The markers are removed only after no OBS of the copy was found running.
    if (auto removed = remove_obs_sentinels(*root); !removed)
        return std::unexpected(removed.error());
    return spawn_obs(obs_exe, *root, obs_launch_args(profile, collection));
}

std::optional<ProcessId> find_obs_process(const fs::path& obs_exe)
{
    std::vector<ProcessId> running = obs_processes(obs_exe);
    if (running.empty())
        return std::nullopt;
    return running.front();
}

ObsCloseOutcome close_obs(const fs::path& obs_exe, std::chrono::milliseconds timeout)
{
    // NotRunning is returned before anything is sent.
    std::optional<ProcessId> pid = find_obs_process(obs_exe);
    if (!pid)
        return ObsCloseOutcome::NotRunning;
    // The request is sent once and its result is ignored; only the listings below decide the
    // outcome.
    ask_obs_to_close(*pid);

    const auto asked_at = Clock::now();
    // The first check comes before any sleep. With a zero time-out, an OBS still listed makes the
    // loop break at once and go straight to the force.
    for (;;) {
        if (!find_obs_process(obs_exe))
            return ObsCloseOutcome::Closed;
        if (Clock::now() - asked_at >= timeout)
            break;
        std::this_thread::sleep_for(CLOSE_POLL);
    }

    // The id is still that copy's OBS a moment ago; checked once more so that
    // the force never reaches a process that took the id of one that just ended.
    std::vector<ProcessId> running = obs_processes(obs_exe);
    // If the id is gone but another OBS of the copy runs, nothing is forced; the wait below then
    // lasts up to KILL_GRACE, and Killed is still returned.
    if (std::find(running.begin(), running.end(), *pid) != running.end())
        (void)kill_process(*pid); // a failure leaves only the wait below

    const auto killed_at = Clock::now();
    // Each turn lists the processes again. The loop ends as soon as none is listed, or once
    // KILL_GRACE has passed.
    while (find_obs_process(obs_exe) && Clock::now() - killed_at < KILL_GRACE)
        std::this_thread::sleep_for(CLOSE_POLL);
    return ObsCloseOutcome::Killed;
}
