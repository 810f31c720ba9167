// A loopback HTTPS server for download tests. Answers are set per path at
// any time and every request is recorded; the server's certificate comes
// from a test authority made once per test run with the openssl program, and
// clients trust it through ca_file() (never by switching verification off).
//
//     HttpsTestServer server;
//     server.answer("/repos/x/releases/latest", {.body = R"({"tag_name":"v31.1.2"})"});
//     ServiceAddresses addresses = server.addresses();   // every service on this server
#pragma once

#include "tools/http.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TestResponse {
    int status = 200;
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
    bool chunked = false;             // no Content-Length: chunked transfer
    size_t piece_bytes = 256 * 1024;  // the body goes out in pieces of this size
    // Announce this length but send only `body`, then close the connection
    // (a transfer cut short).
    std::optional<size_t> announced_length{};
    // After this many bytes of the body, send nothing for `stall` (the
    // server's stop ends the wait early).
    size_t stall_after_bytes = 0;
    std::chrono::milliseconds stall{0};
    // After this many bytes of the body, stand still until resume() (or the
    // server's stop), so that a test can act while a transfer is half done.
    std::optional<size_t> pause_after_bytes{};
};

// An answer that sends the client on to `location` (any address).
TestResponse redirect_to(const std::string& location, int status = 302);

struct RecordedRequest {
    std::string path;   // without the query
    std::string target; // as sent: path and query
    std::multimap<std::string, std::string> headers; // names as sent

    // The value of the header (names compared without case), if sent.
    std::optional<std::string> header(const std::string& name) const;
};

class HttpsTestServer {
public:
    HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;
    ~HttpsTestServer();

    // "https://127.0.0.1:<port>"
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }
    int port() const;
    // The test authority's certificate (PEM).
    static const std::filesystem::path& ca_file();
    // Every base address pointed at this server, its authority trusted; the
    // pins keep their production values.
    ServiceAddresses addresses() const;

    // What GET <path> answers from now on; unknown paths answer 404. The
    // query is not part of the path.
    void answer(const std::string& path, TestResponse response);
    // Makes <path> the start of `hops` redirects in a row (<path>/hop1 ...)
    // whose last one leads to `final_path`.
    void redirect_chain(const std::string& path, int hops, const std::string& final_path);
    std::vector<RecordedRequest> requests() const;
    // How many requests asked for this path.
    size_t count(const std::string& path) const;

    // Waits until an answer stands at its pause point; false when none did
    // within the limit.
    bool wait_for_pause(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Lets every paused answer go on (later ones pause again).
    void resume();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A loopback port on which nothing listens.
int closed_loopback_port();
