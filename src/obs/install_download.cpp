/*
 * Installs the newest OBS release: asks the GitHub releases API for it, cleans its tag into a
 * version, downloads the Windows archive to a .part file while reporting progress to the sink,
 * checks its size and SHA-256 against the release's asset, renames it and hands it to
 * activate_obs_copy. Every failure becomes one French message for the user. A version whose
 * executable is already present returns early without downloading.
 */
#include "obs/install_download.h"

#include "obs/install_archive.h"
#include "obs/install_lookup.h"
#include "platform/os_error.h"
#include "text/unicode_text.h"
#include "tools/versions.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

bool is_tag_character(char c)
{
    // ASCII letters, digits, '-', '.' and '_' only, so no path separator can reach the folder name
    // built from the tag.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

char ascii_lower(char c)
{
    // Locale-independent and ASCII-only, used to compare hex digests whatever their case.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

HttpClientSettings obs_http_agent(OverallLimit limit, const ServiceAddresses& addresses,
                                  const std::optional<CancelFlag>& cancel)
{
    // The release lookup and the download both build their client here, sharing the agent name and
    // CA file; the cancel flag, when given, goes onto the client.
    HttpClientSettings client = http_client_settings(OBS_HTTP_NAME, limit, addresses.ca_file);
    client.cancel = cancel;
    return client;
}

std::string obs_http_error_text(const HttpError& error)
{
    if (error.kind == HttpErrorKind::Status) {
        // 403 and 429 are read as GitHub's request limit; any other status shows its number, such
        // as "HTTP 404". Non-status failures show the error's own text.
        if (error.status == 403 || error.status == 429)
            return "Vérification d'OBS reportée : limite de requêtes GitHub atteinte. Réessayez dans une heure.";
        return "Vérification d'OBS impossible (HTTP " + std::to_string(error.status) + ").";
    }
    return "Connexion à internet impossible pour récupérer OBS : " + error.text;
}

std::optional<std::string> clean_release_tag(std::string_view tag)
{
    std::string_view rest = trim_white_space(tag);
    // All leading 'v' or 'V' go after trimming: " v30.1.2 " gives "30.1.2", "vV1" gives "1".
    while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V'))
        rest.remove_prefix(1);
    // Rejects more than 40 characters, a leading dot and "..", so the result can never be "." or
    // ".." when it becomes a folder under <data>/obs; ".5" and "1..2" give nothing.
    if (rest.empty() || rest.size() > 40 || rest.front() == '.' || rest.find("..") != std::string_view::npos)
        return std::nullopt;
    if (!std::all_of(rest.begin(), rest.end(), is_tag_character))
        return std::nullopt;
    return std::string(rest);
}

bool version_greater(std::string_view a, std::string_view b)
{
    std::vector<uint64_t> first = parse_version_numbers(a);
    std::vector<uint64_t> second = parse_version_numbers(b);
    size_t length = std::max(first.size(), second.size());
    // Compares part by part, missing parts counting as 0, so [30,1] and [30,1,0] are equal and the
    // result is false.
    for (size_t i = 0; i < length; ++i) {
        uint64_t x = i < first.size() ? first[i] : 0;
        uint64_t y = i < second.size() ? second[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

std::expected<void, std::string> check_obs_archive(const Asset& asset, uint64_t received, const Sha256Digest& digest)
{
    // An asset size of 0 is taken as unknown and skips the length check.
    if (asset.size != 0 && asset.size != received)
        return std::unexpected("Téléchargement incomplet : " + std::to_string(received) + " octets reçus sur " +
                               std::to_string(asset.size) + ".");
    constexpr std::string_view prefix = "sha256:";
    // Without a "sha256:" digest the archive is refused rather than installed unchecked.
    if (!asset.digest || !asset.digest->starts_with(prefix))
        return std::unexpected(
            std::string("GitHub ne fournit pas d'empreinte SHA-256 pour cette archive : installation refusée."));
    std::string_view announced = trim_white_space(std::string_view(*asset.digest).substr(prefix.size()));
    std::string computed = sha256_hex(digest);
    // Lengths must match first; then each character is compared ignoring case, so an announced
    // "AB12..." matches a computed "ab12...".
    bool same = announced.size() == computed.size() &&
                std::equal(announced.begin(), announced.end(), computed.begin(),
                           [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
    if (!same)
        return std::unexpected(std::string("L'empreinte SHA-256 d'OBS ne correspond pas : archive rejetée."));
    return {};
}

std::expected<void, std::string> download_obs_archive(const Asset& asset, const fs::path& archive,
                                                      const ObsInstallSink& sink, const std::string& version,
                                                      const ObsInstallSetup& setup)
{
    fs::path part = archive;
    // For 30.1.download.zip the download goes to 30.1.download.part; the archive name appears only
    // once the checks pass.
    part.replace_extension("part");

    auto report = [&](uint64_t done, uint64_t total) {
        sink(ObsInstallEvent{ObsInstallEvent::Progress{DownloadProgress{version, done, total}}});
    };
    // No overall time limit here, unlike the 30-second release lookup.
    auto file = download_to_file(obs_http_agent(OverallLimit::None, setup.addresses, setup.cancel),
                                 HttpRequest{asset.browser_download_url, {}}, part, asset.size,
                                 setup.download_cap_bytes, report);
    if (!file) {
        const DownloadError& error = file.error();
        switch (error.failure) {
        case DownloadFailure::Request:
            return std::unexpected(obs_http_error_text(error.request));
        case DownloadFailure::CreateFile:
            return std::unexpected(part.string() + " : " + os_error_text(error.file_error));
        case DownloadFailure::Interrupted:
            return std::unexpected("Téléchargement interrompu : " + error.text);
        }
    }

    if (auto checked = check_obs_archive(asset, file->bytes, file->sha256); !checked) {
        std::error_code ignored;
        // A .part that fails the size or digest check is deleted before the error is returned.
        fs::remove(part, ignored);
        return checked;
    }
    // One plain rename: the file was just written by this thread and nobody
    // else holds it.
    std::error_code error;
    fs::rename(part, archive, error);
    if (error)
        return std::unexpected(os_error_text(error));
    return {};
}

std::expected<ObsInstallOutcome, std::string> install_latest_obs(const fs::path& data_dir, const ObsInstallSink& sink,
                                                                 const ObsInstallSetup& setup)
{
    HttpRequest lookup = github_accept_header({setup.addresses.github_api + std::string(OBS_RELEASE_PATH), {}});
    auto body = http_get_text(obs_http_agent(OverallLimit::ThirtySeconds, setup.addresses, setup.cancel), lookup,
                              OBS_RELEASE_BODY_LIMIT_BYTES);
    if (!body)
        return std::unexpected(obs_http_error_text(body.error()));
    auto release = deserialize_obs_release_slice(*body);
    if (!release)
        return std::unexpected(obs_http_error_text(HttpError{HttpErrorKind::Body, 0, release.error(), true}));

    auto version = clean_release_tag(release->tag_name);
    if (!version)
        return std::unexpected("Numéro de version d'OBS inattendu : " + release->tag_name);
    // Only a release strictly older than OBS_MINIMUM_VERSION is refused; an equal version passes.
    if (version_greater(OBS_MINIMUM_VERSION, *version))
        return std::unexpected("La dernière version d'OBS (" + *version + ") est trop ancienne pour ce logiciel.");

    const fs::path obs_dir = data_dir / "obs";
    const fs::path target = obs_dir / *version;
    // false tells the caller nothing new was installed.
    if (is_existing_regular_file(obs_exe_path(target)))
        return ObsInstallOutcome{*version, false};

    // The first asset whose name ends with OBS_ARCHIVE_SUFFIX is used; any later match is ignored.
    auto asset = std::find_if(release->assets.begin(), release->assets.end(),
                              [](const Asset& a) { return a.name.ends_with(OBS_ARCHIVE_SUFFIX); });
    if (asset == release->assets.end())
        return std::unexpected(std::string("Aucune archive Windows 64 bits dans la dernière version d'OBS."));

    std::error_code error;
    fs::create_directories(obs_dir, error);
    if (error)
        return std::unexpected("Dossier " + obs_dir.string() + " : " + os_error_text(error));

    const fs::path archive = obs_dir / (*version + ".download.zip");
    if (auto downloaded = download_obs_archive(*asset, archive, sink, *version, setup); !downloaded)
        return std::unexpected(downloaded.error());

    sink(ObsInstallEvent{ObsInstallEvent::Extracting{*version}});
    const fs::path staging = obs_dir / (*version + ".staging");
    auto activated = activate_obs_copy(archive, staging, target, setup.limits);
    // The archive is deleted whether or not activation succeeded.
    fs::remove(archive, error);
    if (!activated) {
        // activate_obs_copy leaves the staging folder to its caller, so it is removed here on
        // failure.
        fs::remove_all(staging, error);
        return std::unexpected(activated.error());
    }
    // true marks a copy downloaded and activated by this call.
    return ObsInstallOutcome{*version, true};
}
