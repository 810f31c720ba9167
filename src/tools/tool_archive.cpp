/*
 * Installs a tool folder through a staging folder that is swapped in only when complete. From an
 * archive, the digest is validated and the archive downloaded against it. It is then extracted
 * into staging with the folder's program list, and replace_tool_folder removes the old folder and
 * renames staging over it. From local programs, the sources are sized, copied block by block into
 * staging with throttled progress, and swapped the same way. Any failure after staging is prepared
 * removes the staging folder.
 */
#include "tools/tool_archive.h"

#include "files/file_presence.h"
#include "files/safe_write.h"
#include "platform/os_error.h"
#include "platform/output_file.h"
#include "tools/catalogue.h"
#include "tools/error_texts.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DIGEST_PREFIX = "sha256:";
// 256 KiB per read; one buffer is reused for every program of an install.
constexpr size_t COPY_BLOCK_BYTES = 256 * 1024;

// Only A to Z are lowered and other bytes pass unchanged, with no locale involved.
std::string ascii_lowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lowered;
}

// Removes the staging folder once its content is no longer wanted.
void discard(const fs::path& staging)
{
    // Removal errors are ignored so that the failure being returned is the one the caller sees.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

// Copies one program's bytes into the staging folder, counting them.
std::expected<void, std::string> copy_program(const fs::path& source, const fs::path& destination,
                                              std::vector<char>& buffer, const std::function<void(uint64_t)>& add)
{
    std::ifstream input(source, std::ios::binary);
    // Any open failure is reported as a missing file, whatever its real cause.
    if (!input)
        return std::unexpected(path_error_text(source, std::make_error_code(std::errc::no_such_file_or_directory)));
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (error)
        return std::unexpected(path_error_text(destination.parent_path(), error));
    auto file = OutputFile::create(destination);
    if (!file)
        return std::unexpected(path_error_text(destination, file.error()));
    // A short final read still has its gcount bytes written before the stream turns false; a
    // zero-length read ends the loop.
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        auto got = static_cast<size_t>(input.gcount());
        if (got == 0)
            break;
        if (auto written = file->write(std::string_view(buffer.data(), got)); !written)
            return std::unexpected(path_error_text(destination, written.error()));
        add(got);
    }
    // bad() separates a read error from the normal end of file, which sets only eof and fail.
    if (input.bad())
        return std::unexpected(path_error_text(source, std::make_error_code(std::errc::io_error)));
    // close is checked so that a failure while closing also fails the copy.
    if (auto closed = file->close(); !closed)
        return std::unexpected(path_error_text(destination, closed.error()));
    if (auto made = make_program_executable(destination); !made)
        return std::unexpected(path_error_text(destination, made.error()));
    return {};
}

} // namespace

HttpClientSettings tools_client(const ToolsSetup& setup, OverallLimit limit)
{
    HttpClientSettings client = tools_http_agent(limit, setup.addresses);
    client.stall_limit = setup.stall_limit;
    return client;
}

std::vector<fs::path> tool_folder_programs(std::string_view folder)
{
    // Paths are relative to the installed folder: ffmpeg keeps its programs under bin, the others
    // at the top. An unknown folder gives an empty list, so nothing is made executable.
    if (folder == FFMPEG_FOLDER)
        return {fs::path("bin") / program_file_name("ffmpeg"), fs::path("bin") / program_file_name("ffprobe")};
    if (folder == WHISPER_FOLDER)
        return {program_file_name("whisper-cli")};
    if (folder == LLAMA_FOLDER)
        return {program_file_name("llama-completion")};
    return {};
}

std::expected<void, std::string> install_tool_archive(const Asset& asset, const fs::path& tools_dir,
                                                      std::string_view folder, TopFolder top_folder,
                                                      std::string_view label, const DownloadSink& sink,
                                                      const ToolsSetup& setup)
{
    if (!asset.digest)
        return std::unexpected("Aucune empreinte publiée pour " + asset.name + " : téléchargement refusé.");
    // A digest of six characters or fewer, or one without the "sha256:" prefix, is refused before
    // any download.
    if (asset.digest->size() <= 6 || !asset.digest->starts_with(DIGEST_PREFIX))
        return std::unexpected("Empreinte inattendue pour " + asset.name + ".");
    // Example: "sha256:AB12…" becomes "ab12…", the form handed to download_file.
    const std::string expected_digest = ascii_lowered(std::string_view(*asset.digest).substr(DIGEST_PREFIX.size()));

    std::error_code error;
    fs::create_directories(tools_dir, error);
    if (error)
        return std::unexpected(path_error_text(tools_dir, error));

    const std::string name(folder);
    const fs::path archive = tools_dir / (name + ".download.zip");
    const fs::path staging = tools_dir / (name + ".staging");
    // A failed download returns its own error; no staging folder exists yet, so nothing is
    // discarded.
    if (auto downloaded = download_file(tools_client(setup, OverallLimit::None), asset.browser_download_url, archive,
                                        asset.size, expected_digest, labelled_progress(sink, std::string(label)));
        !downloaded)
        return downloaded;

    // outcome carries the first failure through preparation, extraction and swap, so the cleanup
    // below runs in every case.
    std::expected<void, std::string> outcome;
    if (auto prepared = prepare_staging_folder(staging); !prepared)
        outcome = std::unexpected(io_error_text(prepared.error()));
    else
        outcome = extract_tool_archive(archive, staging, top_folder, setup.limits, tool_folder_programs(folder));
    if (outcome)
        outcome = replace_tool_folder(tools_dir / name, staging);
    // The archive is removed whether the install succeeded or not, and its removal error is not
    // reported.
    fs::remove(archive, error);
    // Staging is discarded only on failure; on success it has already been renamed to the
    // destination.
    if (!outcome)
        discard(staging);
    return outcome;
}

std::expected<void, std::string> extract_tool_archive(const fs::path& archive, const fs::path& staging,
                                                      TopFolder top_folder, const ExtractionLimits& limits,
                                                      const std::vector<fs::path>& programs)
{
    ExtractionOptions options;
    options.top_folder = top_folder;
    options.limits = limits;
    options.programs = programs;
    return extract_archive(archive, staging, options);
}

std::expected<void, std::string> replace_tool_folder(const fs::path& destination, const fs::path& staging)
{
    // The old copy goes first because the rename targets the destination path. If that removal
    // fails, the previous copy stays and the caller discards staging.
    if (auto removed = remove_installed_copy(destination); !removed)
        return std::unexpected("Ancienne copie verrouillée : " + io_error_text(removed.error()));
    if (auto renamed = rename_with_retries(staging, destination); !renamed)
        return std::unexpected(io_error_text(renamed.error()));
    return {};
}

std::expected<void, std::string> install_local_programs(const std::vector<LocalProgram>& programs,
                                                        const fs::path& tools_dir, std::string_view folder,
                                                        std::string_view label, const DownloadSink& sink,
                                                        const std::string& missing_text)
{
    // Every source must exist before anything is copied. A missing one fails with missing_text and
    // leaves the installed folder untouched.
    uint64_t total = 0;
    for (const LocalProgram& program : programs) {
        if (!is_existing_regular_file(program.source))
            return std::unexpected(missing_text);
        std::error_code error;
        total += fs::file_size(program.source, error);
    }

    const std::string name(folder);
    const fs::path staging = tools_dir / (name + ".staging");
    if (auto prepared = prepare_staging_folder(staging); !prepared)
        return std::unexpected(path_error_text(staging, prepared.error()));

    uint64_t done = 0;
    uint64_t last_reported = 0;
    // Reports each time done has grown by DOWNLOAD_PROGRESS_STEP_BYTES since the last report, and
    // at the exact total. Example with a 1 MiB step, 256 KiB blocks and a 2.5 MiB total: reports
    // come at 1, 2 and 2.5 MiB.
    auto add = [&](uint64_t bytes) {
        done += bytes;
        if (done == total || done - last_reported >= DOWNLOAD_PROGRESS_STEP_BYTES) {
            sink(DownloadProgress{std::string(label), done, total});
            last_reported = done;
        }
    };
    std::vector<char> buffer(COPY_BLOCK_BYTES);
    std::expected<void, std::string> outcome;
    // Copying stops at the first failing program; the programs copied before it exist only in
    // staging, which is then discarded.
    for (const LocalProgram& program : programs) {
        outcome = copy_program(program.source, staging / program.place, buffer, add);
        if (!outcome)
            break;
    }
    if (outcome)
        outcome = replace_tool_folder(tools_dir / name, staging);
    if (!outcome)
        discard(staging);
    return outcome;
}
