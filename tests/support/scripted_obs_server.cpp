/*
 * A scripted WebSocket server on a loopback port for OBS client tests, with helpers that build the
 * JSON messages scripts send. The constructor opens the listener and starts a thread. For each
 * script in turn, the thread accepts one connection, does the WebSocket handshake, plays the
 * script's steps in order, then logs text messages until the client leaves. finish waits for that
 * thread and returns the log. force_stop shuts the listening and current sockets down to wake
 * blocking calls, and the destructor uses it when finish was not called.
 */
#include "support/scripted_obs_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <sodium.h>

#include <sys/socket.h>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using WebSocket = websocket::stream<tcp::socket>;

namespace obs_script {

// Every identified script starts with the greeting and the identification exchange, followed by
// the caller's steps in their order.
Script identified(const std::string& password, Script rest)
{
    Script script{Hello{}, Identify{password}};
    for (auto& step : rest)
        script.push_back(std::move(step));
    return script;
}

std::string event_text(const std::string& event_type, const json& event_data)
{
    // A message with op 5 whose d holds the event type, intent 64 and the given data, written as
    // compact JSON.
    json data = {{"eventType", event_type}, {"eventIntent", 64}, {"eventData", event_data}};
    return json{{"op", 5}, {"d", data}}.dump();
}

std::string record_state_text(const std::string& output_state, const std::string& output_path)
{
    // outputActive is true only for the started state; an empty path becomes JSON null.
    json event_data = {{"outputActive", output_state == "OBS_WEBSOCKET_OUTPUT_STARTED"},
                       {"outputState", output_state},
                       {"outputPath", output_path.empty() ? json() : json(output_path)}};
    return event_text("RecordStateChanged", event_data);
}

std::string answer_text(const std::string& request_id, const std::string& request_type, const json& status,
                        const std::optional<json>& response_data)
{
    // The request's id and type are echoed so the client can match the answer; responseData is
    // present only when given.
    json data = {{"requestId", request_id}, {"requestType", request_type}, {"requestStatus", status}};
    if (response_data)
        data["responseData"] = *response_data;
    return json{{"op", 7}, {"d", data}}.dump();
}

json refused_status(int64_t code, std::optional<std::string> comment)
{
    // A refusal always has result false, and a comment only when one is given.
    json status = {{"code", code}, {"result", false}};
    if (comment)
        status["comment"] = *comment;
    return status;
}

static std::string base64_sha256(const std::string& text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // libsodium's macro sizes the buffer for the encoded text and its terminating zero, so encoded
    // converts to a std::string directly.
    char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return encoded;
}

std::string expected_authentication(const std::string& password, const std::string& salt,
                                    const std::string& challenge)
{
    // If initialisation fails, the returned text is a message rather than a digest, so any
    // comparison with the client's answer fails.
    if (sodium_init() < 0)
        return "libsodium indisponible";
    // Hashes password plus salt and encodes it in base64, appends the challenge, then hashes and
    // encodes again.
    return base64_sha256(base64_sha256(password + salt) + challenge);
}

} // namespace obs_script

struct ScriptedObsServer::Listener {
    net::io_context context;
    // Port 0 lets the system choose a free port, which the constructor reads back.
    tcp::acceptor acceptor{context, tcp::endpoint(net::ip::address_v4::loopback(), 0)};
};

namespace {

// What one connection has seen so far.
struct Connection {
    // Borrowed: points at the WebSocket that run owns for the length of play.
    WebSocket* ws = nullptr;
    std::optional<obs_script::Hello> hello;
    std::vector<std::pair<std::string, std::string>> requests; // id and type, in arrival order
};

} // namespace

ScriptedObsServer::ScriptedObsServer(obs_script::Script script)
    : ScriptedObsServer(std::vector<obs_script::Script>{std::move(script)})
{
}

ScriptedObsServer::ScriptedObsServer(std::vector<obs_script::Script> connections)
{
    listener_ = std::make_unique<Listener>();
    // The port and the listening descriptor are read before the thread starts, so force_stop can
    // shut the listener down without touching the acceptor.
    port_ = listener_->acceptor.local_endpoint().port();
    listen_fd_ = listener_->acceptor.native_handle();
    done_future_ = done_.get_future();
    // done_ is set once run returns, however it returned, and finish waits on it.
    thread_ = std::thread([this, connections = std::move(connections)]() mutable {
        run(std::move(connections));
        done_.set_value();
    });
}

ScriptedObsServer::~ScriptedObsServer()
{
    // Still joinable only when finish has not joined the thread.
    if (thread_.joinable()) {
        force_stop();
        thread_.join();
    }
}

ScriptLog ScriptedObsServer::finish(std::chrono::milliseconds limit)
{
    // A later call returns the same log without waiting.
    if (!thread_.joinable())
        return log_;
    // On timeout the sockets are shut down so the join below cannot block for ever.
    bool in_time = done_future_.wait_for(limit) == std::future_status::ready;
    if (!in_time)
        force_stop();
    thread_.join();
    // finished stays true only when the thread ended in time and run got through every script
    // without being stopped.
    log_.finished = in_time && log_.finished;
    return log_;
}

void ScriptedObsServer::force_stop()
{
    // Set first so the server thread, once woken by the shutdowns, sees it and leaves its loops.
    stopping_ = true;
    // Wakes the server's thread from a blocking accept or read.
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Holding the mutex keeps this from overlapping forget_connection, which resets the descriptor
    // to -1 and closes the socket under the same lock.
    std::lock_guard lock(connection_mutex_);
    if (connection_fd_ >= 0)
        ::shutdown(connection_fd_, SHUT_RDWR);
}

void ScriptedObsServer::run(std::vector<obs_script::Script> connections)
{
    Listener* listener = listener_.get();
    // One accepted connection per script, in order: the client must connect once for each script.
    for (auto& script : connections) {
        beast::error_code error;
        tcp::socket socket(listener->context);
        listener->acceptor.accept(socket, error);
        // A failed accept or a stop ends the run before finished is set, and later scripts are not
        // played.
        if (error || stopping_) {
            log_.problems.push_back("accept: " + error.message());
            return;
        }
        {
            std::lock_guard lock(connection_mutex_);
            // Published under the mutex so force_stop can shut this connection down while the
            // thread is blocked on it.
            connection_fd_ = socket.native_handle();
        }
        WebSocket ws(std::move(socket));
        auto forget_connection = [&] {
            std::lock_guard lock(connection_mutex_);
            connection_fd_ = -1;
            beast::get_lowest_layer(ws).close(error);
        };
        ws.accept(error);
        // After a failed handshake, the next script waits for a new connection.
        if (error) {
            log_.problems.push_back("opening handshake: " + error.message());
            forget_connection();
            continue;
        }
        // play returns after its last step or at the first step that fails. Either way the
        // connection stays open until the client ends it.
        play(script, &ws);
        // Keep the connection until the client goes away, logging what it sends.
        beast::flat_buffer buffer;
        // Text messages after the script are logged; binary and control frames are read but not
        // kept.
        while (!stopping_ && ws.is_open()) {
            ws.read(buffer, error);
            if (error)
                break;
            if (ws.got_text())
                log_.received.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
        }
        forget_connection();
    }
    // Stays false when the last connection ended through force_stop.
    log_.finished = !stopping_;
}

void ScriptedObsServer::play(obs_script::Script& script, void* stream)
{
    using namespace obs_script;
    // Requests and greeting are kept per connection, so each new connection starts with none.
    Connection connection{static_cast<WebSocket*>(stream), {}, {}};
    WebSocket& ws = *connection.ws;
    beast::flat_buffer buffer;

    auto send_text = [&](const std::string& text) {
        beast::error_code error;
        ws.text(true);
        ws.write(net::buffer(text), error);
        return !error;
    };
    // Reads one message; gives the text of a text message, "" for others, nothing when the connection ended.
    auto receive = [&]() -> std::optional<std::string> {
        beast::error_code error;
        // Cleared before each read so a message never carries the previous one's bytes.
        buffer.consume(buffer.size());
        ws.read(buffer, error);
        if (error)
            return std::nullopt;
        if (!ws.got_text())
            return std::string();
        std::string text = beast::buffers_to_string(buffer.data());
        log_.received.push_back(text);
        // Parsed without exceptions. Text that is not JSON is logged but not recorded as a
        // request.
        json message = json::parse(text, nullptr, false);
        // Only op 6 messages with an object d become requests; a missing id or type is stored as
        // empty.
        if (message.is_object() && message.value("op", json()) == 6 && message["d"].is_object()) {
            const json& data = message["d"];
            connection.requests.emplace_back(data.value("requestId", ""), data.value("requestType", ""));
        }
        return text;
    };

    // Visitor over step kinds. A step that returns false could not be carried out, and that stops
    // the script.
    struct Player {
        Connection& connection;
        WebSocket& ws;
        decltype(send_text)& send;
        decltype(receive)& read_one;
        std::atomic<bool>& stopping;

        bool operator()(const Hello& hello)
        {
            connection.hello = hello;
            json data = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
            // Identify later checks the client's answer against this challenge and salt.
            if (hello.authentication)
                data["authentication"] = {{"challenge", hello.challenge}, {"salt", hello.salt}};
            return send(json{{"op", 0}, {"d", data}}.dump());
        }
        bool operator()(const Identify& identify)
        {
            // Waits for the client's identification; a closed connection fails the step.
            auto text = read_one();
            if (!text)
                return false;
            json message = json::parse(*text, nullptr, false);
            bool accepted = true;
            // Without an authenticating greeting, any message is accepted, even one that is not
            // JSON.
            if (connection.hello && connection.hello->authentication) {
                std::string expected = expected_authentication(identify.password, connection.hello->salt,
                                                               connection.hello->challenge);
                accepted = message.is_object() && message["d"].is_object() &&
                           message["d"].value("authentication", "") == expected;
            }
            if (accepted)
                return send(R"({"d":{"negotiatedRpcVersion":1},"op":2})");
            beast::error_code error;
            // A wrong answer closes the connection with code 4009, but the step still counts as
            // done, so scripts can test refused identification.
            ws.close(websocket::close_reason(static_cast<websocket::close_code>(4009), "Authentication failed."), error);
            return true;
        }
        bool operator()(const Receive&) { return read_one().has_value(); }
        bool operator()(const Reply& reply)
        {
            auto& requests = connection.requests;
            // A negative request means the latest one: with 3 requests and request -1, the index
            // is 2. An index out of range fails the step, as when no request has arrived yet.
            int index = reply.request < 0 ? static_cast<int>(requests.size()) - 1 : reply.request;
            if (index < 0 || index >= static_cast<int>(requests.size()))
                return false;
            const auto& [id, type] = requests[static_cast<std::size_t>(index)];
            return send(answer_text(id, type, reply.status, reply.response_data));
        }
        bool operator()(const Send& message) { return send(message.text); }
        bool operator()(const SendBinary& message)
        {
            beast::error_code error;
            // Switches the stream to binary for this write; send_text sets text again on each
            // call.
            ws.binary(true);
            ws.write(net::buffer(message.bytes), error);
            return !error;
        }
        bool operator()(const Ping&)
        {
            beast::error_code error;
            ws.ping({}, error);
            return !error;
        }
        bool operator()(const Pong&)
        {
            beast::error_code error;
            ws.pong({}, error);
            return !error;
        }
        bool operator()(const Pause& pause)
        {
            auto end = std::chrono::steady_clock::now() + pause.duration;
            // Sleeps in 5 ms slices so a stop cuts the pause short, and a stopped pause fails the
            // step.
            while (!stopping && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return !stopping;
        }
        bool operator()(const Close& close)
        {
            beast::error_code error;
            // Reports success even when closing fails, so the following steps still run.
            ws.close(websocket::close_reason(static_cast<websocket::close_code>(close.code), close.reason), error);
            return true;
        }
        bool operator()(const Drop&)
        {
            beast::error_code error;
            // The descriptor itself is closed once the script has ended.
            beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, error);
            return true;
        }
        bool operator()(const Serve& serve)
        {
            // Answers each JSON message with whatever respond returns, in order. This continues
            // until the client leaves, a send fails or the server stops. Messages that are not
            // JSON are skipped.
            while (!stopping) {
                auto text = read_one();
                if (!text)
                    return true; // the client went away
                json message = json::parse(*text, nullptr, false);
                if (message.is_discarded())
                    continue;
                for (const auto& answer : serve.respond(message))
                    if (!send(answer))
                        return true;
            }
            return true;
        }
    };

    Player player{connection, ws, send_text, receive, stopping_};
    for (std::size_t i = 0; i < script.size(); ++i) {
        // The failing step's index goes into the log, and the rest of the script is skipped.
        if (!std::visit(player, script[i])) {
            log_.problems.push_back("step " + std::to_string(i) + " could not run");
            return;
        }
    }
}

// Binds a loopback acceptor to port 0 and returns the port the system chose; the acceptor closes
// on return, releasing it.
uint16_t free_local_port()
{
    net::io_context context;
    tcp::acceptor acceptor(context, tcp::endpoint(net::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

// Short limits for the OBS client so that tests of timeouts and retries finish quickly.
ObsLimits fast_limits()
{
    using namespace std::chrono_literals;
    ObsLimits limits;
    limits.connect = 2s;
    limits.send = 2s;
    limits.receive = 2s;
    limits.receive_identified = 50ms;
    limits.read_until = 400ms;
    limits.answer = 300ms;
    limits.retry = 600ms;
    limits.retry_pause = 50ms;
    return limits;
}
