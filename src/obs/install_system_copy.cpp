/*
 * Builds the program's OBS copy from the executable installed on the system. query_obs_version
 * runs that executable with --version in a hidden child process, and obs_version_from_output turns
 * the printed text into a folder name. copy_standard_obs refuses versions below
 * OBS_MINIMUM_VERSION and returns early when <data>/obs/<version> already holds the executable.
 * Otherwise it fills a "<version>.staging" folder and hands it to activate_staged_obs_copy. When
 * staging or activation fails, the staging folder is removed before the failure text is returned.
 */
#include "obs/install_system_copy.h"

#include "obs/install_archive.h"
#include "obs/install_download.h"
#include "obs/install_lookup.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "shell/pipe_readers.h"
#include "tools/error_texts.h"
#include "tools/versions.h"

#include <thread>

namespace fs = std::filesystem;

std::optional<std::string> obs_version_from_output(std::string_view output)
{
    constexpr std::string_view marker = "OBS Studio - ";
    size_t at = output.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view word = output.substr(at + marker.size());
    size_t end = word.find_first_of(" \t\r\n");
    if (end != std::string_view::npos)
        word = word.substr(0, end);
    std::vector<uint64_t> numbers = parse_version_numbers(word);
    if (numbers.empty())
        return std::nullopt;
    std::string version;
    // At most three numbers are joined, so two outputs that differ only after the third number
    // share one folder.
    for (size_t i = 0; i < numbers.size() && i < 3; ++i) {
        if (i > 0)
            version += '.';
        version += std::to_string(numbers[i]);
    }
    return version;
}

std::expected<std::string, std::string> query_obs_version(const fs::path& exe)
{
    SpawnOptions options;
    options.hidden = true;
    options.stdout_target = OutputTarget::Pipe;
    options.stderr_target = OutputTarget::Null;
    auto child = spawn_process(exe, {"--version"}, options);
    if (!child)
        return std::unexpected(child.error());

    std::string output;
    // The pipe is drained on its own thread while this thread waits. A child that writes more than
    // the pipe holds therefore cannot stall on a full pipe and run into the time limit.
    std::jthread reader([&output, pipe = child->take_stdout()]() mutable { output = drain_pipe(std::move(pipe)); });
    std::optional<int> code = child->wait_for(OBS_VERSION_QUERY_LIMIT);
    // On timeout the child is killed and waited for before the join, so the reader is not left
    // waiting on a running child's pipe.
    if (!code) {
        child->kill();
        child->wait();
    }
    // The output is written by the reader thread, so it may only be read after this join.
    reader.join();
    if (!code)
        return std::unexpected("OBS ne répond pas à « --version » : " + exe.string());
    if (*code != 0)
        return std::unexpected("OBS a échoué à « --version » (code " + std::to_string(*code) + ") : " +
                               exe.string());
    auto version = obs_version_from_output(output);
    if (!version)
        return std::unexpected("Version d'OBS illisible : " + output.substr(0, output.find('\n')));
    return *version;
}

std::expected<ObsInstallOutcome, std::string> copy_standard_obs(const fs::path& data_dir, const ObsInstallSink& sink,
                                                                const ObsInstallSetup& setup)
{
    // A system_obs given in the setup replaces the platform lookup.
    std::optional<fs::path> source = setup.system_obs ? setup.system_obs : standard_obs_executable();
    if (!source)
        return std::unexpected(std::string("OBS Studio n'est pas installé : installez le paquet obs-studio."));
    if (!source->is_absolute() || !is_existing_regular_file(*source))
        return std::unexpected("OBS Studio n'est pas installé (" + source->string() +
                               " introuvable) : installez le paquet obs-studio.");

    auto version = query_obs_version(*source);
    if (!version)
        return std::unexpected(version.error());
    // version_greater("28.0.0", v) is true for "27.2.4" and false for "28", since missing numbers
    // count as 0; so 28 itself is accepted.
    if (version_greater(OBS_MINIMUM_VERSION, *version))
        return std::unexpected("La version d'OBS installée (" + *version +
                               ") est trop ancienne pour ce logiciel : il faut OBS Studio 28 ou plus récent.");

    const fs::path obs_dir = data_dir / "obs";
    const fs::path target = obs_dir / *version;
    // Presence is judged by the executable alone, so a folder without it is rebuilt through
    // staging.
    if (is_existing_regular_file(obs_exe_path(target)))
        return ObsInstallOutcome{*version, false};

    std::error_code error;
    fs::create_directories(obs_dir, error);
    if (error)
        return std::unexpected("Dossier " + obs_dir.string() + " : " + os_error_text(error));

    // The sink may throw. Because this call comes before the staging folder exists, such a throw
    // leaves nothing behind.
    sink(ObsInstallEvent{ObsInstallEvent::Extracting{*version}});
    const fs::path staging = obs_dir / (*version + ".staging");
    auto fill_staging = [&]() -> std::expected<void, std::string> {
        std::error_code failure;
        // Clears staging left by an interrupted earlier run. The next call overwrites this error,
        // so only a failure to create the folders stops the staging.
        fs::remove_all(staging, failure);
        const fs::path exe = obs_exe_path(staging);
        fs::create_directories(exe.parent_path(), failure);
        if (failure)
            return std::unexpected(path_error_text(exe.parent_path(), failure));
        // Overwriting lets the copy proceed even if an old executable survived the removal above.
        fs::copy_file(*source, exe, fs::copy_options::overwrite_existing, failure);
        if (failure)
            return std::unexpected(path_error_text(exe, failure));
        return {};
    };
    auto activated = fill_staging();
    if (activated)
        activated = activate_staged_obs_copy(staging, target);
    // The error variable is reused only for the cleanup, whose own failure is ignored; the text
    // returned is the staging or activation failure.
    if (!activated) {
        fs::remove_all(staging, error);
        return std::unexpected(activated.error());
    }
    return ObsInstallOutcome{*version, true};
}
