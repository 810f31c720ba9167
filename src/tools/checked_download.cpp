/*
 * Wraps the HTTP download layer for the tool manager and turns its failures into ready-to-show
 * sentences. download_file creates the destination's folder and streams the body into a ".part"
 * file through download_to_file. It then checks size and SHA-256 with check_download and only
 * afterwards renames the partial file onto the destination. A failed check or rename deletes the
 * partial file, so the destination only ever receives verified bytes.
 */
#include "tools/checked_download.h"

#include "files/safe_write.h"
#include "platform/os_error.h"
#include "tools/catalogue.h"
#include "tools/error_texts.h"
#include "tools/versions.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c)
{
    // ASCII only and independent of the locale, unlike std::tolower.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

HttpClientSettings tools_http_agent(OverallLimit limit, const ServiceAddresses& addresses)
{
    return http_client_settings(MORVELA_HTTP_NAME, limit, addresses.ca_file);
}

std::string tools_http_error_text(const HttpError& error)
{
    if (error.kind == HttpErrorKind::Status) {
        // Both statuses are reported as a rate limit, whatever the server meant.
        if (error.status == 403 || error.status == 429)
            return "Limite de requêtes GitHub atteinte : réessayez dans une heure.";
        return "Téléchargement impossible (HTTP " + std::to_string(error.status) + ").";
    }
    // Any non-status failure kind ends here with the client's own text.
    return "Connexion à internet impossible : " + error.text;
}

std::string io_error_text(const std::error_code& error)
{
    return os_error_text(error);
}

fs::path partial_file_path(const fs::path& destination)
{
    fs::path partial = destination;
    // "model.bin" gives "model.part", "ffmpeg" gives "ffmpeg.part", and "a.tar.gz" gives
    // "a.tar.part".
    partial.replace_extension("part");
    return partial;
}

std::expected<void, std::string> check_download(uint64_t received, const Sha256Digest& digest,
                                                uint64_t expected_size, std::string_view expected_digest)
{
    // The size is checked before the digest; an expected size of 0 skips this test.
    if (expected_size != 0 && received != expected_size)
        return std::unexpected("Téléchargement incomplet : " + std::to_string(received) + " octets reçus sur " +
                               std::to_string(expected_size) + ".");
    std::string computed = sha256_hex(digest);
    // Only the expected side is lowercased before comparing to the computed hex, and a length
    // difference is a mismatch without comparing characters.
    bool same = expected_digest.size() == computed.size() &&
                std::equal(computed.begin(), computed.end(), expected_digest.begin(),
                           [](char x, char y) { return x == ascii_lower(y); });
    if (!same)
        return std::unexpected(
            std::string("Le fichier reçu ne correspond pas à l'empreinte publiée : téléchargement refusé."));
    return {};
}

std::expected<void, std::string> download_file(const HttpClientSettings& client, const std::string& url,
                                               const fs::path& destination, uint64_t expected_size,
                                               std::string_view expected_digest,
                                               const DownloadProgressCallback& progress)
{
    // A bare file name has an empty parent and needs no folder; an existing folder is not an error
    // for create_directories.
    const fs::path parent = destination.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            return std::unexpected(path_error_text(parent, error));
    }
    const fs::path partial = partial_file_path(destination);

    // The known size and the fixed cap both go to the download layer, so an unknown size (0) is
    // still bounded.
    auto file = download_to_file(client, HttpRequest{url, {}}, partial, expected_size, DOWNLOAD_CAP_BYTES, progress);
    if (!file) {
        const DownloadError& error = file.error();
        switch (error.failure) {
        case DownloadFailure::Request:
            return std::unexpected(tools_http_error_text(error.request));
        case DownloadFailure::CreateFile:
            return std::unexpected(path_error_text(partial, error.file_error));
        case DownloadFailure::Interrupted:
            return std::unexpected("Téléchargement interrompu : " + error.text);
        }
    }

    // Removal errors are ignored so that the sentence returned is the check or rename failure, not
    // the cleanup's.
    auto fail = [&](std::string text) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return std::unexpected(std::move(text));
    };
    if (auto checked = check_download(file->bytes, file->sha256, expected_size, expected_digest); !checked)
        return fail(std::move(checked.error()));
    // Reached only after both checks pass, so the destination never holds unverified bytes.
    if (auto renamed = rename_with_retries(partial, destination); !renamed)
        return fail(io_error_text(renamed.error()));
    return {};
}

DownloadProgressCallback labelled_progress(const DownloadSink& sink, std::string label)
{
    // The sink is copied and the label moved into the callback, so it outlives the arguments it
    // was made from.
    return [sink, label = std::move(label)](uint64_t done, uint64_t total) {
        sink(DownloadProgress{label, done, total});
    };
}

DownloadProgressCallback llm_model_progress_label(const DownloadSink& sink)
{
    return labelled_progress(sink, std::string(LANGUAGE_MODEL_LABEL));
}
