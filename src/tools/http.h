// HTTPS requests for the program's release lookups and downloads, over
// libcurl. One blocking GET per call, on the caller's thread:
//
//     HttpClientSettings client;
//     client.user_agent = "Vardelis/0.8.1";
//     client.overall_limit = std::chrono::seconds(30);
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

// Where the program's remote services live. Production uses the defaults;
// tests point the addresses at a local server and trust its authority.
struct ServiceAddresses {
    std::string github_api = "https://api.github.com"; // GitHub's REST API, without a final "/"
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

struct HttpClientSettings {
    std::string user_agent;
    std::chrono::seconds connect_limit{15};
    // The whole request, body included; none for downloads of any length.
    std::optional<std::chrono::seconds> overall_limit;
    // A transfer that moves less than one byte per second for this long is
    // abandoned, so a stalled server never holds a download forever.
    std::chrono::seconds stall_limit{30};
    // Tests only: see ServiceAddresses::ca_file.
    std::optional<std::filesystem::path> ca_file;
    // Tests only (the update check's loopback override): a request whose
    // address is_loopback_http_address may use plain http. Every other
    // address, and every redirect, stays https-only.
    bool allow_loopback_http = false;
};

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
    bool body_started = false; // whether the handler had been given the start of the body
};

struct HttpResponseStart {
    long status = 0;
    std::optional<uint64_t> content_length; // as the answer announces it
};

// What receives the body of a successful answer. `on_start` is called once,
// before the first piece (or after the end of an empty body); `on_data` for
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
