// The program's OBS copy made from the system's installed OBS, where OBS
// publishes no portable archive (Linux): the installed executable is copied
// to <data>/obs/<version>/bin/64bit/ with "portable_mode.txt" beside bin,
// the version being the one the program reports for itself.
//
//     auto outcome = copy_standard_obs(data_dir, sink);   // like install_latest_obs
//
// The copy gives the program an executable path of its own, so a user's own
// OBS from the package is never taken for the program's, and a settings
// folder of its own under the copy. Blocks the calling thread (the version
// query waits for the program, 10 s at most).
#pragma once

#include "obs/install_types.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::chrono::seconds OBS_VERSION_QUERY_LIMIT{10};

// The copy's folder name from what `obs --version` prints, "OBS Studio -
// 29.0.2.1-1+b1 (linux)": the first three numbers of the version word (fewer
// when it has fewer) joined by ".", here "29.0.2". Nothing when there is no
// "OBS Studio - " followed by a number.
std::optional<std::string> obs_version_from_output(std::string_view output);

// Runs `<exe> --version` and reads its version as above.
[[nodiscard]] std::expected<std::string, std::string> query_obs_version(const std::filesystem::path& exe);

// Makes (or finds) the copy of the installed OBS, refusing one older than
// 28.0.0. Already present: (version, installed = false), nothing touched.
// The sink receives one Extracting message before the copy is made.
[[nodiscard]] std::expected<ObsInstallOutcome, std::string> copy_standard_obs(const std::filesystem::path& data_dir,
                                                                              const ObsInstallSink& sink,
                                                                              const ObsInstallSetup& setup = {});
