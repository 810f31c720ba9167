// A plain-HTTP server on 127.0.0.1, for the one address the program fetches
// without TLS: the update check's loopback test override. Answers are set
// per path at any time; unknown paths answer 404.
//
//     LoopbackHttpServer server;
//     server.answer("/version.json", "{...}");
//     ScopedEnv env; env.set("MORVELA_UPDATE_URL", server.url("/version.json"));
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct LoopbackAnswer {
    int status = 200;
    std::string body{};
    std::optional<std::string> location{}; // a Location header, for redirects
    // Announce this length, send the body, then close the connection: a
    // transfer broken part-way.
    std::optional<size_t> announced_length{};
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }

    void answer(const std::string& path, LoopbackAnswer answer);
    // How many requests asked for this path.
    size_t count(const std::string& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
