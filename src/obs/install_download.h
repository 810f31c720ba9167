// Installing OBS's latest release as the program's own copy:
//
//     auto outcome = install_latest_obs(data_dir, sink);
//     if (!outcome) show(outcome.error());        // ready-to-show sentence
//     else config.obs_version = outcome->version;
//
// The release is looked up on GitHub's REST API, its tag becomes the copy's
// folder name, releases older than OBS 28.0.0 are refused, and a version
// already present ends the call at once (installed = false). Otherwise the
// Windows 64-bit archive is downloaded to <data>/obs/<version>.download.part
// while its SHA-256 is computed, accepted only when its size and digest match
// the release's announcement, renamed to <version>.download.zip, then
// unpacked and swapped in (install_archive.h). The sink receives Progress
// (at most one per MiB) and one Extracting message.
//
// Blocks the calling thread: the installation worker's, or the main thread
// of the OBS-installation mode.
#pragma once

#include "obs/install_types.h"
#include "records/release.h"
#include "tools/http.h"
#include "tools/sha256.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The name of every OBS request: "Vardelis/0.8.1".
inline constexpr HttpClientName OBS_HTTP_NAME{"Vardelis", "0.8.1"};
inline constexpr std::string_view OBS_RELEASE_PATH = "/repos/obsproject/obs-studio/releases/latest";
inline constexpr std::string_view OBS_MINIMUM_VERSION = "28.0.0";
inline constexpr std::string_view OBS_ARCHIVE_SUFFIX = "-Windows-x64.zip";
inline constexpr uint64_t OBS_RELEASE_BODY_LIMIT_BYTES = 10 * 1024 * 1024;


// The client settings of every OBS request: user agent "Vardelis/0.8.1",
// HTTPS only, 15 s to connect, the overall limit asked for, and 30 s at most
// without a byte; the setup's cancel flag, if any, ends the request.
HttpClientSettings obs_http_agent(OverallLimit limit, const ServiceAddresses& addresses = {},
                                  const std::optional<CancelFlag>& cancel = std::nullopt);

// The sentence for a failed OBS request: GitHub's rate limit (403, 429), any
// other refusal with its status, or no connection with the client's text.
std::string obs_http_error_text(const HttpError& error);

// The release tag as a folder name: white space trimmed, every leading "v" or
// "V" dropped, then 1 to 40 bytes of ASCII letters, digits, "-", "." and "_",
// neither starting with "." nor holding "..". Nothing otherwise.
std::optional<std::string> clean_release_tag(std::string_view tag);

// Whether version a is strictly greater than b, comparing their number lists
// (parse_version_numbers) with missing numbers as 0: "28" equals "28.0.0",
// and a text without a leading number is older than any release.
bool version_greater(std::string_view a, std::string_view b);

// Downloads the asset to the archive path through "<archive>.part" (the
// extension replaced), checks it with check_obs_archive and renames it into
// place. A refused or interrupted download leaves no temporary file.
[[nodiscard]] std::expected<void, std::string> download_obs_archive(const Asset& asset,
                                                                    const std::filesystem::path& archive,
                                                                    const ObsInstallSink& sink,
                                                                    const std::string& version,
                                                                    const ObsInstallSetup& setup = {});

// Whether the bytes received are the announced archive: the size when the
// release gives one, then the "sha256:" digest, which must be there.
[[nodiscard]] std::expected<void, std::string> check_obs_archive(const Asset& asset, uint64_t received,
                                                                 const Sha256Digest& digest);

[[nodiscard]] std::expected<ObsInstallOutcome, std::string> install_latest_obs(const std::filesystem::path& data_dir,
                                                                               const ObsInstallSink& sink,
                                                                               const ObsInstallSetup& setup = {});
