/*
 * Finds the OBS executable by walking an ordered list of candidates and taking the first usable
 * one, and picks the newest copy the program manages by reading folder names as number lists.
 * find_obs builds its candidates from the settings, the data folder (the obs_version copy, then
 * newest_managed_obs) and the standard executable. Each candidate must be an absolute path to an
 * existing regular file, and a standard installation must also hold its portable-mode file.
 * Nothing is cached, so every call reads the disk afresh.
 */
#include "obs/install_lookup.h"

#include "obs/obs_settings.h"
#include "platform/obs_install.h"

#include <charconv>
#include <tuple>

namespace fs = std::filesystem;

static bool is_usable_candidate(const fs::path& exe)
{
    // A relative path is refused even if it would resolve from the working directory, so the
    // result never depends on where the program was started.
    return exe.is_absolute() && is_existing_regular_file(exe);
}

static bool is_portable_copy(const fs::path& exe)
{
    // When obs_root_of_exe finds no root for the path, the executable counts as not portable.
    auto root = obs_root_of_exe(exe);
    return root && is_existing_regular_file(portable_mode_path(*root));
}

ObsInstall find_obs(const ObsLookupSettings& settings, const std::optional<fs::path>& data_dir)
{
    return find_obs(settings, data_dir, standard_obs_executable());
}

ObsInstall find_obs(const ObsLookupSettings& settings, const std::optional<fs::path>& data_dir,
                    const std::optional<fs::path>& standard_exe)
{
    struct Candidate {
        fs::path exe;
        ObsOrigin origin;
    };
    // The order of the push_back calls is the priority order, because the loop returns at the
    // first accepted candidate: a stale obs_version whose executable is gone falls through to the
    // newest copy.
    std::vector<Candidate> candidates;
    if (settings.custom_obs)
        candidates.push_back({*settings.custom_obs, {ObsOrigin::Kind::Custom, {}}});
    // This copy and the newest copy may be the same folder; the repeat is harmless, since the
    // first entry is accepted or refused on the same test.
    if (settings.obs_version && data_dir)
        candidates.push_back({obs_exe_path(*data_dir / "obs" / *settings.obs_version),
                              {ObsOrigin::Kind::Managed, *settings.obs_version}});
    if (data_dir) {
        if (auto newest = newest_managed_obs(*data_dir))
            candidates.push_back({obs_exe_path(*data_dir / "obs" / *newest), {ObsOrigin::Kind::Managed, *newest}});
    }
    if (standard_exe)
        candidates.push_back({*standard_exe, {ObsOrigin::Kind::ProgramFiles, {}}});

    for (const Candidate& candidate : candidates) {
        if (!is_usable_candidate(candidate.exe))
            continue;
        // Only the standard installation needs the portable test; a custom executable is taken as
        // the user gave it.
        if (candidate.origin.kind == ObsOrigin::Kind::ProgramFiles && !is_portable_copy(candidate.exe))
            continue;
        return ObsInstall{candidate.exe, candidate.origin};
    }
    return ObsInstall{std::nullopt, {ObsOrigin::Kind::NotFound, {}}};
}

static std::optional<uint64_t> parse_version_piece(std::string_view piece)
{
    // Only one leading "+" is dropped: "+5" reads as 5, while "++5" then fails the digit test.
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return std::nullopt;
    for (char c : piece) {
        // Every byte must be an ASCII digit, so from_chars can then fail only on overflow, as with
        // "18446744073709551616", one past the 64-bit range.
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

std::optional<ManagedObsEntry> managed_obs_entry(const fs::directory_entry& entry)
{
    // Byte names: anything outside ASCII fails the digit test below, as a
    // name with a replacement character would.
    std::string name = entry.path().filename().string();
    ManagedObsEntry result;
    size_t start = 0;
    while (true) {
        // "31.0.2" splits into "31", "0" and "2". An empty piece, from "31..2" or a trailing dot,
        // fails to parse, and so does a suffix such as "staging". Working folders like
        // "31.0.2.staging" are therefore never taken for copies.
        size_t dot = name.find('.', start);
        std::string_view piece = std::string_view(name).substr(start, dot == std::string::npos ? std::string::npos
                                                                                                : dot - start);
        auto number = parse_version_piece(piece);
        if (!number)
            return std::nullopt;
        result.numbers.push_back(*number);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // The name is checked first, so the file system is queried only for well-named entries.
    if (!is_existing_regular_file(obs_exe_path(entry.path())))
        return std::nullopt;
    result.name = std::move(name);
    return result;
}

std::optional<std::string> newest_managed_obs(const fs::path& data_dir)
{
    std::error_code error;
    std::optional<ManagedObsEntry> newest;
    // An error from opening or advancing the listing ends the loop and keeps the newest entry
    // found so far; a missing folder gives nothing.
    for (fs::directory_iterator it(data_dir / "obs", error), end; !error && it != end; it.increment(error)) {
        auto entry = managed_obs_entry(*it);
        if (!entry)
            continue;
        // The numbers are compared first, element by element, so [31,0] < [31,0,1]. Only equal
        // lists, as with "31.0" and "31.00", fall back to the name, where "31.00" wins.
        if (!newest || std::tie(newest->numbers, newest->name) < std::tie(entry->numbers, entry->name))
            newest = std::move(entry);
    }
    return newest ? std::optional<std::string>(newest->name) : std::nullopt;
}
