// A scripted obs-websocket 5 server for tests: it listens on 127.0.0.1 on a
// free port and plays one script of steps per accepted connection, in order,
// so a test can make OBS do what a real OBS will not do on demand (late
// answers, code 207, binary frames, a close after Identify...).
//
//     using namespace obs_script;
//     ScriptedObsServer server({Hello{}, Identify{"motdepasse"}, Receive{}, Reply{}});
//     auto client = obs_ws_connect(server.port(), "motdepasse", obs_ws_event_mask, fast_limits());
//     ...
//     client = {};                       // the client goes away
//     ScriptLog log = server.finish();   // every text message the client sent
//
// When a script has run, the server keeps the connection open and logs what
// the client still sends until the client goes away, then accepts the next
// connection. The authentication is checked with its own SHA-256 and Base64
// (libsodium), independently of the client's.
#pragma once

#include "obs/ws.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace obs_script {

// The salt and challenge of a real OBS 29 Hello.
inline constexpr const char* default_salt = "d+6zsP7iPDkFEhDG8WPuidZBx/CLwhxhpsNrpTlBQ24=";
inline constexpr const char* default_challenge = "DiE/6f6EFcFvKOszxl2uv7bgwSrYR05WAdfNYCIHQOw=";

// Sends Hello (op 0), with an "authentication" object unless told otherwise.
struct Hello {
    bool authentication = true;
    std::string salt = default_salt;
    std::string challenge = default_challenge;
};

// Reads Identify; answers Identified (op 2) when its proof matches `password`
// (or when Hello asked for none), otherwise closes with 4009 as OBS does.
struct Identify {
    std::string password = {};
};

// Reads one message (logged; a request's id and type are kept for Reply).
struct Receive {};

// Answers a request read earlier: `request` counts the requests read on this
// connection from 0; -1 is the last one.
struct Reply {
    int request = -1;
    nlohmann::json status = {{"code", 100}, {"result", true}};
    std::optional<nlohmann::json> response_data = std::nullopt;
};

struct Send {
    std::string text = {};
};
struct SendBinary {
    std::string bytes = {};
};
struct Ping {};
struct Pong {};
struct Pause {
    std::chrono::milliseconds duration{0};
};
// Sends a close message with this code and waits for the client's answer.
struct Close {
    uint16_t code = 1000;
    std::string reason = {};
};
// Closes the TCP connection without a closing handshake.
struct Drop {};
// Answers every message until the client goes away: `respond` gets each
// message read and gives the texts to send back.
struct Serve {
    std::function<std::vector<std::string>(const nlohmann::json& message)> respond = {};
};

using Step = std::variant<Hello, Identify, Receive, Reply, Send, SendBinary, Ping, Pong, Pause, Close, Drop, Serve>;
using Script = std::vector<Step>;

// Hello and a successful Identify for `password`, then the rest of the script.
Script identified(const std::string& password, Script rest = {});

// Message texts as OBS writes them.
std::string event_text(const std::string& event_type, const nlohmann::json& event_data);
std::string record_state_text(const std::string& output_state, const std::string& output_path = {});
std::string answer_text(const std::string& request_id, const std::string& request_type,
                        const nlohmann::json& status, const std::optional<nlohmann::json>& response_data = {});
nlohmann::json refused_status(int64_t code, std::optional<std::string> comment = {});

// The proof that an Identify must carry, computed with libsodium.
std::string expected_authentication(const std::string& password, const std::string& salt,
                                    const std::string& challenge);

} // namespace obs_script

struct ScriptLog {
    std::vector<std::string> received; // every text message the clients sent, in order
    std::vector<std::string> problems; // steps that could not run as written
    bool finished = false;             // every script ran and every client went away in time
};

class ScriptedObsServer {
public:
    explicit ScriptedObsServer(std::vector<obs_script::Script> connections);
    explicit ScriptedObsServer(obs_script::Script script);
    ScriptedObsServer(const ScriptedObsServer&) = delete;
    ScriptedObsServer& operator=(const ScriptedObsServer&) = delete;
    ~ScriptedObsServer();

    uint16_t port() const { return port_; }

    // Waits at most `limit` for every script to run and every client to go
    // away, then stops the server.
    ScriptLog finish(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    struct Listener; // the Asio context and acceptor, owned by the server's thread

    void run(std::vector<obs_script::Script> connections);
    void play(obs_script::Script& script, void* stream);
    void force_stop();

    std::unique_ptr<Listener> listener_; // kept until the thread is joined, so its descriptor stays valid
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    std::mutex connection_mutex_; // a descriptor is not shut down while it is being closed
    int connection_fd_ = -1;
    std::atomic<bool> stopping_{false};
    ScriptLog log_;
    std::promise<void> done_;
    std::future<void> done_future_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t free_local_port();

// Client limits short enough for tests against a local server: timeouts
// and the retries of code 207 end in well under a second.
ObsLimits fast_limits();
