/*
 * Streams one HTTP GET body into a file while it is digested, and turns http_get's outcome into a
 * DownloadError stage. download_to_file builds a Receiving record and a handler: on_start creates
 * the file and a HashingWriter, and on_data checks the size limits, hands the bytes to the writer
 * and reports progress. After http_get returns, the failure is classed by the stage where it
 * happened, and a partly written file is closed and deleted. On success, finish gives the byte
 * count and the SHA-256 digest.
 */
#include "tools/download.h"

#include "platform/os_error.h"
#include "platform/output_file.h"
#include "tools/hashing_writer.h"

#include <optional>

namespace fs = std::filesystem;

namespace {

// The state of one download between libcurl's pieces.
struct Receiving {
    // Keeps references to download_to_file's parameters, which outlive this object.
    Receiving(const fs::path& path, uint64_t announced_size, uint64_t cap_bytes,
              const DownloadProgressCallback& progress)
        : path(path), announced_size(announced_size), cap_bytes(cap_bytes), progress(progress)
    {
    }

    const fs::path& path;
    uint64_t announced_size;
    uint64_t cap_bytes;
    const DownloadProgressCallback& progress;

    std::optional<HashingWriter> writer;
    std::optional<std::error_code> create_error;
    uint64_t arrived = 0; // bytes seen, checked against the limits as they arrive
    uint64_t total = 0;
    uint64_t last_reported = 0;

    std::expected<void, std::string> start(const HttpResponseStart& response)
    {
        // The answer's own length wins: with a Content-Length of 500 and an announced_size of
        // 1000, progress counts toward 500.
        total = response.content_length ? *response.content_length : announced_size;
        auto created = OutputFile::create(path);
        if (!created) {
            // Kept so that download_to_file reports CreateFile with the system error instead of an
            // Interrupted text.
            create_error = created.error();
            return std::unexpected(std::string("création du fichier impossible"));
        }
        writer.emplace(std::move(*created), DOWNLOAD_BLOCK_BYTES);
        return {};
    }

    std::expected<void, std::string> take(std::string_view bytes)
    {
        // Counted before writing, so a piece that crosses a limit is never written: with 1000
        // announced and 900 arrived, a 200-byte piece gives 1100 and is refused.
        arrived += bytes.size();
        if (announced_size != 0 && arrived > announced_size)
            return std::unexpected(std::string("le serveur envoie plus de données qu'annoncé"));
        if (announced_size == 0 && arrived > cap_bytes)
            return std::unexpected("le serveur envoie plus de " + std::to_string(cap_bytes) + " octets");
        if (auto taken = writer->append(bytes); !taken)
            return std::unexpected(os_error_text(taken.error()));
        // handed grows only by whole blocks, so with 256 KiB blocks progress goes out at 1 MiB, 2
        // MiB and so on, or when it equals total.
        report(writer->handed());
        return {};
    }

    void report(uint64_t done)
    {
        if (done == last_reported)
            return;
        if (done == total || done - last_reported >= DOWNLOAD_PROGRESS_STEP_BYTES) {
            if (progress)
                progress(done, total);
            last_reported = done;
        }
    }
};

} // namespace

std::expected<DownloadedFile, DownloadError> download_to_file(const HttpClientSettings& client,
                                                              const HttpRequest& request, const fs::path& path,
                                                              uint64_t announced_size, uint64_t cap_bytes,
                                                              const DownloadProgressCallback& progress)
{
    Receiving receiving(path, announced_size, cap_bytes, progress);
    HttpBodyHandler handler;
    handler.on_start = [&](const HttpResponseStart& response) { return receiving.start(response); };
    handler.on_data = [&](std::string_view bytes) { return receiving.take(bytes); };

    auto interrupted = [&](std::string text) {
        receiving.writer.reset(); // stops its thread; the file is closed
        std::error_code ignored;
        // Removal errors are ignored; the Interrupted error is returned either way.
        fs::remove(path, ignored);
        DownloadError error;
        error.failure = DownloadFailure::Interrupted;
        error.text = std::move(text);
        return std::unexpected(std::move(error));
    };

    auto got = http_get(client, request, handler);
    if (!got) {
        // Checked first because start marks the answer as begun before on_start runs, so a
        // creation failure also carries body_started.
        if (receiving.create_error) {
            DownloadError error;
            error.failure = DownloadFailure::CreateFile;
            error.file_error = *receiving.create_error;
            return std::unexpected(std::move(error));
        }
        // No answer began (a status, connection or address failure), so on_start never ran and no
        // file was created.
        if (!got.error().body_started) {
            DownloadError error;
            error.failure = DownloadFailure::Request;
            error.request = std::move(got.error());
            return std::unexpected(std::move(error));
        }
        return interrupted(std::move(got.error().text));
    }
    if (!receiving.writer) // an empty answer with no start: nothing was created
        return interrupted(std::string("réponse vide"));
    auto written = receiving.writer->finish();
    if (!written)
        return interrupted(os_error_text(written.error()));
    // A final report with the complete count, including a last block shorter than
    // DOWNLOAD_BLOCK_BYTES.
    receiving.report(written->bytes);
    return DownloadedFile{written->bytes, written->sha256};
}
