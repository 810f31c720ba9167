// Downloading one file to disk while its SHA-256 digest is computed, for the
// archives and models the program installs. The caller checks the size and
// digest against what the publisher announced, then moves the file into
// place: nothing here decides whether the bytes are acceptable.
//
//     auto file = download_to_file(client, {asset.browser_download_url, {}}, part_path,
//                                  asset.size, DOWNLOAD_CAP_BYTES, on_progress);
//     if (!file) ... file.error().failure says at which stage it failed
//     check(file->bytes, file->sha256); rename(part_path, final_path);
//
// Blocks the calling thread; the progress callback runs on it (libcurl's
// receiving loop), while the file is written and digested on a thread of
// the download's own (tools/hashing_writer.h).
#pragma once

#include "tools/http.h"
#include "tools/sha256.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

// One progress report of a download.
struct DownloadProgress {
    std::string label;  // what is downloaded, as shown (for OBS, its version)
    uint64_t done = 0;  // bytes received so far
    uint64_t total = 0; // bytes expected; 0 when nothing is known

    bool operator==(const DownloadProgress&) const = default;
};

// Bytes written and digested at a time (a few such blocks are in flight).
inline constexpr uint64_t DOWNLOAD_BLOCK_BYTES = 256 * 1024;
// Progress is reported at most once per this many bytes (and at the total).
inline constexpr uint64_t DOWNLOAD_PROGRESS_STEP_BYTES = 1024 * 1024;
// The most a download whose size nobody announced may write: a faulty or
// hostile server must not fill the disk before the digest check refuses it.
inline constexpr uint64_t DOWNLOAD_CAP_BYTES = 3ull * 1024 * 1024 * 1024;

enum class DownloadFailure : uint8_t {
    Request,     // no body came: `request` holds the client's error
    CreateFile,  // the file could not be created: `file_error`
    Interrupted, // the transfer stopped part-way: `text` (the file has been deleted)
};

struct DownloadError {
    DownloadFailure failure = DownloadFailure::Request;
    HttpError request;
    std::error_code file_error;
    std::string text;
};

struct DownloadedFile {
    uint64_t bytes = 0;
    Sha256Digest sha256{};
};

// Called with the bytes written so far and the expected total.
using DownloadProgressCallback = std::function<void(uint64_t done, uint64_t total)>;

// GETs the request and writes its body to `path` (created or truncated once
// the answer has begun). The expected total is the length the answer
// announces, else `announced_size`. A body growing past `announced_size`
// (when it is not 0) stops at once with "le serveur envoie plus de données
// qu'annoncé"; with no announced size, past `cap_bytes`, with "le serveur
// envoie plus de <cap> octets". The body is written and digested in blocks of
// DOWNLOAD_BLOCK_BYTES; progress comes when a block goes to the writing
// thread and the total is reached or at least DOWNLOAD_PROGRESS_STEP_BYTES
// came since the last report, never before the first bytes. On Interrupted the file is deleted;
// on success it is closed and left in place for the caller.
[[nodiscard]] std::expected<DownloadedFile, DownloadError> download_to_file(
    const HttpClientSettings& client, const HttpRequest& request, const std::filesystem::path& path,
    uint64_t announced_size, uint64_t cap_bytes, const DownloadProgressCallback& progress);
