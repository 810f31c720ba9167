// HTTPS requests for the program's release lookups and downloads, over
// libcurl. One blocking GET per call, on the caller's thread:
//
//     HttpClientSettings client = http_client_settings(MORVELA_HTTP_NAME, OverallLimit::ThirtySeconds);
//     HttpRequest request = github_accept_header({addresses.github_api + "/repos/o/r/releases/latest", {}});
//     auto body = http_get_text(client, request, 10 * 1024 * 1024);
//     if (!body) ... body.error().kind tells a refusal (status) from a failure
//
// Security, whatever the caller asks: only https:// addresses are fetched,
// redirects included (at most 10 are followed; the one exception is the
// loopback test address of allow_loopback_http), and the server's certificate
// and name are always verified. Tests trust their own authority through
// ServiceAddresses::ca_file; there is no way to switch verification off.
//
// Any thread may call; calls share nothing but libcurl's one-time global
// initialisation, which is never undone (a worker may still be downloading
// while the program ends).
#pragma once

#include "session/kinds.h"
#include "sync/cancel_flag.h"
#include "tools/versions.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A file the program fetches by a fixed address: its exact size and digest.
struct PinnedFile {
    uint64_t size = 0;
    std::string sha256; // 64 lower-case hexadecimal characters
};

// A speech model the program fetches: its file name under "modeles", which
// is also the last part of its address, and what that file must be.
struct SpeechModelFile {
    SpeechModel model;
    std::string_view file;
    PinnedFile pin;
};

// Where the program's remote services live and what it expects of the files
// it fetches by fixed addresses. Production uses the defaults; tests point
// the addresses at a local server, trust its authority and serve small
// stand-ins with their own pins.
struct ServiceAddresses {
    // Base addresses, without a final "/".
    std::string github_api = "https://api.github.com"; // GitHub's REST API
    std::string github_download = "https://github.com"; // GitHub's release downloads
    std::string huggingface = "https://huggingface.co"; // Hugging Face file downloads
    // Owners of the repositories that are a person's account.
    std::string ffmpeg_builds_owner = "BtbN";         // FFmpeg-Builds on GitHub
    std::string whisper_models_owner = "ggerganov";   // whisper.cpp's models on Hugging Face

    // One row per speech model of SPEECH_MODEL_CHOICES (session/kinds.h).
    std::vector<SpeechModelFile> speech_models = {
        {SpeechModel::Rapide, "ggml-small-q5_1.bin",
         {190085487, "ae85e4a935d7a567bd102fe55afc16bb595bdb618e11b2fc7591bc08120411bb"}},
        {SpeechModel::Precis, "ggml-large-v3-turbo-q5_0.bin",
         {574041195, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"}},
    };
    PinnedFile voice_detector{885098, "29940d98d42b91fbd05ce489f3ecf7c72f0a42f027e4875919a28fb4c04ea2cf"};
    // FIXME: the digest of llama-b12167-bin-win-cpu-x64.zip must be taken
    // from the published file; until then the Windows download is refused by
    // its digest check (the Linux copy is built locally and never fetched).
    PinnedFile llama_archive{24726767, "0000000000000000000000000000000000000000000000000000000000000000"};
    PinnedFile language_model{2497280256, "7485fe6f11af29433bc51cab58009521f205840f5b4ae3a32fa7f92e8534fdf5"};

    // Tests only: a PEM file of the authorities trusted in place of the
    // system's. Verification itself stays on.
    std::optional<std::filesystem::path> ca_file;
};

// One request: its address and its own headers (the user agent comes from
// the client settings).
struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers; // name, value; names compared without case
};

// The request with "Accept: application/vnd.github+json" (replacing any
// earlier Accept header), as GitHub's REST API asks of its clients.
HttpRequest github_accept_header(HttpRequest request);

// Whether a request has a limit on its whole duration.
enum class OverallLimit : uint8_t {
    ThirtySeconds, // release lookups: the whole request within 30 s
    None,          // file downloads, however long they last while bytes keep coming
};

// The overall limit of OverallLimit::ThirtySeconds.
inline constexpr std::chrono::seconds LOOKUP_TIME_LIMIT{30};

// What a client calls itself: its User-Agent is "<product>/<version>".
struct HttpClientName {
    std::string_view product;
    std::string_view version;
};

// The name of the tool manager's and the updater's requests: "Morvela/0.8.1".
inline constexpr HttpClientName MORVELA_HTTP_NAME{"Morvela", APP_VERSION_TEXT};

struct HttpClientSettings {
    std::string user_agent;
    std::chrono::seconds connect_limit{15};
    // The whole request, body included; none for downloads of any length.
    std::optional<std::chrono::seconds> overall_limit;
    // The longest wait for the next byte (the answer's first one included),
    // so a stalled server never holds a download forever. Measured to about
    // a second.
    std::chrono::milliseconds stall_limit{std::chrono::seconds(30)};
    // Tests only: see ServiceAddresses::ca_file.
    std::optional<std::filesystem::path> ca_file;
    // Tests only (the update check's loopback override): a request whose
    // address is_loopback_http_address may use plain http. Every other
    // address, and every redirect, stays https-only.
    bool allow_loopback_http = false;
    // Ends the request, whatever its stage, within about a second of being
    // raised (a Transport error "requête annulée"): the program's exit does
    // not wait for a slow server.
    std::optional<CancelFlag> cancel;
};

// The settings every client of the program starts from: the User-Agent of
// `name`, 15 s to connect, 30 s at most without a byte, the overall limit
// asked for, and the authorities of `ca_file` trusted (tests). A client with
// other limits changes them on the result.
HttpClientSettings http_client_settings(HttpClientName name, OverallLimit limit,
                                        const std::optional<std::filesystem::path>& ca_file = {});

// Whether the address is "http://127.0.0.1", then optionally ":" and a port
// number, then nothing or a path starting with "/". "http://127.0.0.1.x.net/"
// and "http://127.0.0.1@x.net/" name other hosts and are not.
bool is_loopback_http_address(std::string_view url);

enum class HttpErrorKind : uint8_t {
    Status,    // the server answered with a status of 400 or above (`status`)
    Transport, // no complete answer: name, connection, TLS, time-out, refused address or redirect, broken body
    Body,      // the body handler refused the body (`text` is its own)
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Transport;
    long status = 0;           // Status: the answer's status code
    std::string text;          // Transport: a French description with the client's detail; Body: the handler's
    // Whether the answer had begun: its headers were in and the handler's
    // on_start had been called, so a Transport error broke the body.
    bool body_started = false;
};

struct HttpResponseStart {
    long status = 0;
    std::optional<uint64_t> content_length; // as the answer announces it
};

// What receives the body of a successful answer. `on_start` is called once,
// when the final answer's headers are in (after any redirect); `on_data` for
// every piece, in order, as it arrives. Either may refuse with a text, which
// ends the transfer with an HttpErrorKind::Body error. An exception thrown by
// a handler also ends the transfer and is rethrown by http_get.
struct HttpBodyHandler {
    std::function<std::expected<void, std::string>(const HttpResponseStart&)> on_start;
    std::function<std::expected<void, std::string>(std::string_view bytes)> on_data;
};

// Sends the GET and streams the body into the handler.
[[nodiscard]] std::expected<void, HttpError> http_get(const HttpClientSettings& client, const HttpRequest& request,
                                                      const HttpBodyHandler& handler);

// Sends the GET and gives the whole body, refusing one longer than max_bytes
// (a Body error "réponse de plus de <max_bytes> octets").
[[nodiscard]] std::expected<std::string, HttpError> http_get_text(const HttpClientSettings& client,
                                                                  const HttpRequest& request, uint64_t max_bytes);
