// A loopback HTTPS server for download tests. Answers are set per path at
// any time and every request is recorded; the server's certificate comes
// from a test authority made once per test run with the openssl program, and
// clients trust it through ca_file() (never by switching verification off).
//
//     HttpsTestServer server;
//     server.answer("/repos/x/releases/latest", {.body = R"({"tag_name":"v31.1.2"})"});
//     ServiceAddresses addresses{server.base_url(), server.ca_file()};
#pragma once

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
};

struct RecordedRequest {
    std::string path;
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

    // What GET <path> answers from now on; unknown paths answer 404.
    void answer(const std::string& path, TestResponse response);
    std::vector<RecordedRequest> requests() const;
    // How many requests asked for this path.
    size_t count(const std::string& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A loopback port on which nothing listens.
int closed_loopback_port();
