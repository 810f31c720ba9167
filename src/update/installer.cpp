#include "update/installer.h"

#include "platform/output_file.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "tools/sha256.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string stage_failure(std::string_view stage)
{
    return "Le téléchargement de la mise à jour a échoué (" + std::string(stage) + "). Réessayez plus tard.";
}

const char* const TOO_LARGE = "Le fichier de mise à jour est plus gros que prévu : abandon.";
const char* const DAMAGED = "Le fichier de mise à jour reçu est incomplet ou abîmé : il n'a pas été installé.";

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

// The transfer's state between the client's pieces: pieces are gathered
// into whole blocks, so what is written, hashed and counted does not depend
// on how the network cut the body.
struct Receiving {
    Receiving(OutputFile& file, uint64_t expected_size, std::atomic<uint64_t>& received)
        : file(file), expected_size(expected_size), received(received)
    {
    }

    OutputFile& file;
    uint64_t expected_size;
    std::atomic<uint64_t>& received;

    std::vector<char> block = std::vector<char>(INSTALLER_BLOCK_BYTES, '\0');
    size_t filled = 0;
    uint64_t arrived = 0; // checked against the size as pieces arrive
    uint64_t written = 0; // hashed, written and stored in `received`
    Sha256 hash;
    std::optional<std::string> failure; // the sentence of a refused piece

    std::expected<void, std::string> take(std::string_view bytes)
    {
        arrived += bytes.size();
        if (arrived > expected_size)
            return refuse(TOO_LARGE);
        while (!bytes.empty()) {
            size_t taken = std::min(block.size() - filled, bytes.size());
            std::copy_n(bytes.data(), taken, block.data() + filled);
            filled += taken;
            bytes.remove_prefix(taken);
            if (filled == block.size()) {
                if (auto flushed = flush(); !flushed)
                    return flushed;
            }
        }
        return {};
    }

    std::expected<void, std::string> flush()
    {
        if (filled == 0)
            return {};
        std::string_view bytes(block.data(), filled);
        hash.update(bytes);
        if (!file.write(bytes))
            return refuse(stage_failure("écriture"));
        written += filled;
        filled = 0;
        received.store(written);
        return {};
    }

    std::unexpected<std::string> refuse(std::string sentence)
    {
        failure = sentence;
        return std::unexpected(std::move(sentence));
    }
};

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
    OutputFile file = std::move(*created);

    // From here on every failure deletes the file (a failed deletion is ignored).
    auto fail = [&](std::string sentence) -> DownloadResult {
        (void)file.close();
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::unexpected(std::move(sentence));
    };

    received.store(0);
    Receiving receiving(file, manifest.size, received);
    HttpBodyHandler handler;
    handler.on_data = [&](std::string_view bytes) { return receiving.take(bytes); };
    HttpClientSettings client = update_http_agent(INSTALLER_TIME_LIMIT, https_only, ca_file);
    client.cancel = cancel;
    auto got = http_get(client, {manifest.url, {}}, handler);
    if (!got) {
        if (receiving.failure)
            return fail(*receiving.failure);
        return fail(stage_failure(got.error().body_started ? "réception" : "connexion"));
    }
    if (auto flushed = receiving.flush(); !flushed)
        return fail(flushed.error());
    if (!file.close())
        return fail(stage_failure("écriture"));

    std::string digest = sha256_hex(receiving.hash.finish());
    if (receiving.written != manifest.size || !same_digest(digest, manifest.sha256))
        return fail(DAMAGED);
    if (!allow_owner_execution(path))
        return fail(stage_failure("écriture"));
    return path;
}

std::expected<void, std::string> run_installer(const fs::path& installer)
{
    std::error_code ignored;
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
