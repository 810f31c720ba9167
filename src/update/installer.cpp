/*
 * Downloads and starts the update installer. download_update creates a private folder and file. It
 * streams the body from http_get through a handler into a HashingWriter, which writes and hashes
 * in blocks. At the end it compares the byte count and SHA-256 with the manifest before making the
 * file executable. Once the file exists, every failure goes through fail, which closes the writer
 * before removing the file. run_installer starts the checked file detached.
 */
#include "update/installer.h"

#include "platform/output_file.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "tools/hashing_writer.h"
#include "tools/sha256.h"

#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string stage_failure(std::string_view stage)
{
    return "Le téléchargement de la mise à jour a échoué (" + std::string(stage) + "). Réessayez plus tard.";
}

const char* const TOO_LARGE = "Le fichier de mise à jour est plus gros que prévu : abandon.";
const char* const DAMAGED = "Le fichier de mise à jour reçu est incomplet ou abîmé : il n'a pas été installé.";

// The computed digest is lower case and the announced one may use either case. Only A to F are
// folded, so "AB" matches "ab", but any other character must be equal as is.
bool same_digest(std::string_view computed_lower, std::string_view announced)
{
    if (computed_lower.size() != announced.size())
        return false;
    for (size_t i = 0; i < announced.size(); ++i) {
        char c = announced[i];
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != computed_lower[i])
            return false;
    }
    return true;
}

} // namespace

std::string installer_file_name(std::string_view version)
{
    return "Morvela-installateur-" + std::string(version) + ".exe";
}

DownloadResult download_update(const Manifest& manifest, const fs::path& folder, std::atomic<uint64_t>& received,
                               HttpsOnly https_only, const std::optional<fs::path>& ca_file,
                               const std::optional<CancelFlag>& cancel)
{
    if (!create_private_folder(folder))
        return std::unexpected(stage_failure("dossier temporaire"));
    const fs::path path = folder / installer_file_name(manifest.version);
    auto created = OutputFile::create_private(path);
    if (!created)
        return std::unexpected(stage_failure("écriture"));
    // The writer is held in an optional so that fail can destroy it, closing the file, before the
    // file is removed.
    std::optional<HashingWriter> writer;
    writer.emplace(std::move(*created), INSTALLER_BLOCK_BYTES);

    // From here on every failure deletes the file (a failed deletion is ignored).
    auto fail = [&](std::string sentence) -> DownloadResult {
        writer.reset(); // stops its thread; the file is closed
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::unexpected(std::move(sentence));
    };

    // The sentence of a piece refused while it arrived.
    std::optional<std::string> refusal;
    // arrived counts every byte offered, even refused ones. received shows only what the writer
    // has taken (handed).
    uint64_t arrived = 0;
    // Reset before the request so the window does not show a count from an earlier download.
    received.store(0);
    HttpBodyHandler handler;
    handler.on_data = [&](std::string_view bytes) -> std::expected<void, std::string> {
        arrived += bytes.size();
        // With a manifest size of 1000 and two blocks of 600, the second brings arrived to 1200.
        // It is refused before being appended, so the file never grows past the announced size.
        if (arrived > manifest.size)
            refusal = TOO_LARGE;
        else if (!writer->append(bytes))
            refusal = stage_failure("écriture");
        // The error stops http_get. The sentence is also kept in refusal so that the failure below
        // reports it rather than a generic stage.
        if (refusal)
            return std::unexpected(*refusal);
        received.store(writer->handed());
        return {};
    };
    HttpClientSettings client = update_http_agent(INSTALLER_TIME_LIMIT, https_only, ca_file);
    client.cancel = cancel;
    auto got = http_get(client, {manifest.url, {}}, handler);
    if (!got) {
        if (refusal)
            return fail(*refusal);
        // body_started separates a transfer that broke while reading (réception) from one that
        // never got a body (connexion).
        return fail(stage_failure(got.error().body_started ? "réception" : "connexion"));
    }
    // finish flushes the last block and gives the final byte count and digest.
    auto written = writer->finish();
    if (!written)
        return fail(stage_failure("écriture"));
    received.store(written->bytes);

    std::string digest = sha256_hex(written->sha256);
    // A short body passes the streaming check but fails here: 900 bytes received for an announced
    // 1000 is DAMAGED.
    if (written->bytes != manifest.size || !same_digest(digest, manifest.sha256))
        return fail(DAMAGED);
    // The file becomes executable only after its size and digest have matched.
    if (!allow_owner_execution(path))
        return fail(stage_failure("écriture"));
    return path;
}

std::expected<void, std::string> run_installer(const fs::path& installer)
{
    std::error_code ignored;
    // When absolute fails and leaves the path empty, the path is used as given.
    fs::path program = fs::absolute(installer, ignored);
    if (program.empty())
        program = installer;
    std::vector<std::string> args(std::begin(INSTALLER_SWITCHES), std::end(INSTALLER_SWITCHES));
    SpawnOptions options;
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    auto started = spawn_detached(program, args, options);
    if (!started)
        return std::unexpected(std::move(started.error()));
    return {};
}
