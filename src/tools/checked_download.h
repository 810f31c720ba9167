// The tool manager's requests: its HTTPS client, the sentences of its
// failures, and the one routine through which every tool archive and model
// is fetched, checked by size and SHA-256 before it takes its final name.
//
//     auto done = download_file(client, url, models / "ggml-silero-v5.1.2.bin", 885098, digest,
//                               labelled_progress(sink, "Détecteur de voix"));
//     if (!done) return std::unexpected(done.error());   // ready to show
//
// The file streams to "<destination without its last extension>.part",
// created afresh by every attempt (downloads never resume), and replaces the
// destination only once it is whole and matches. On any failure the partial
// file is gone and the destination untouched. Blocks the calling thread (a
// job's worker); the progress callback runs on it, between two blocks.
#pragma once

#include "tools/download.h"
#include "tools/http.h"
#include "tools/sha256.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

inline constexpr uint64_t GITHUB_BODY_LIMIT_BYTES = 10 * 1024 * 1024;

// What receives a download's progress reports (the job's Download event).
using DownloadSink = std::function<void(DownloadProgress)>;


// The tool manager's client: user agent "Morvela/0.8.1", HTTPS only
// (redirects included, at most 10), 15 s to connect, 30 s at most without a
// byte, and the overall limit asked for. The authority of the addresses is
// trusted (tests).
HttpClientSettings tools_http_agent(OverallLimit limit, const ServiceAddresses& addresses = {});

// The sentence for a failed request: GitHub's rate limit for 403 and 429,
// "Téléchargement impossible (HTTP <n>)." for any other refusal, otherwise
// "Connexion à internet impossible : <the client's description>".
std::string tools_http_error_text(const HttpError& error);

// A file system error's own description.
std::string io_error_text(const std::error_code& error);

// The partial file of a destination: its last extension replaced by "part"
// (or ".part" appended).
std::filesystem::path partial_file_path(const std::filesystem::path& destination);

// Whether the bytes received are the expected file: the size first (unless
// expected_size is 0), then the digest (letter case ignored).
[[nodiscard]] std::expected<void, std::string> check_download(uint64_t received, const Sha256Digest& digest,
                                                              uint64_t expected_size,
                                                              std::string_view expected_digest);

// Fetches `url` into `destination` as described above, creating the parent
// folder. An expected size of 0 means unknown: no size test, but a body
// larger than DOWNLOAD_CAP_BYTES is still refused, so that a broken answer
// cannot fill the disk before the digest test.
[[nodiscard]] std::expected<void, std::string> download_file(const HttpClientSettings& client, const std::string& url,
                                                             const std::filesystem::path& destination,
                                                             uint64_t expected_size, std::string_view expected_digest,
                                                             const DownloadProgressCallback& progress);

// Progress callbacks that send DownloadProgress{label, done, total} to the sink.
DownloadProgressCallback labelled_progress(const DownloadSink& sink, std::string label);
DownloadProgressCallback llm_model_progress_label(const DownloadSink& sink);
