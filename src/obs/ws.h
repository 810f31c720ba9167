// The obs-websocket 5 client: one control connection to the OBS Studio copy
// that the recording worker started, on 127.0.0.1.
//
//     auto client = obs_ws_connect(4455, password, obs_ws_event_mask);
//     if (!client) return std::unexpected(obs_error_text(client.error()));
//     auto answer = obs_ws_request(*client, "StartRecord");
//     obs_ws_pump_events(*client, std::chrono::milliseconds(40));
//     for (auto& event : obs_ws_take_events(*client)) ...
//
// Every message is one JSON object in one WebSocket text message, written
// compact with its keys in ascending byte order. "No message yet" is an
// ordinary outcome; only the deadlines below (monotonic clock) turn silence
// into ObsError::Timeout.
//
// The client has no thread and no lock of its own. It belongs to the one
// thread that calls it (the recording worker) and every call blocks that
// thread for at most the limits stated. It is moved, never shared; dropping
// it closes the socket at once, without a closing handshake, and discards the
// queued events.
#pragma once

#include "obs/obs_error.h"
#include "obs/ws_events.h"
#include "obs/ws_transport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// obs-websocket's "All" event categories (bits 0 to 10) and InputVolumeMeters
// (bit 16), which brings the level meters.
constexpr uint32_t obs_ws_event_mask = 0x107FF;

// The client's limits. The defaults are the program's; tests shorten them.
struct ObsLimits {
    std::chrono::milliseconds connect{5000};             // TCP connection
    std::chrono::milliseconds send{10000};               // one message written (and the opening handshake)
    std::chrono::milliseconds receive{10000};            // one read while connecting
    std::chrono::milliseconds receive_identified{200};   // one read once identified
    std::chrono::milliseconds read_until{10000};         // the wait for Hello, then for Identified
    std::chrono::milliseconds answer{10000};             // the answer to one request attempt
    std::chrono::milliseconds retry{45000};              // retries of a request OBS is not ready for (code 207)
    std::chrono::milliseconds retry_pause{250};          // pause between two such attempts
};

struct ObsClient {
    std::unique_ptr<WsTransport> connection;
    std::deque<ObsEvent> pending_events; // first in, first out; grows until taken
    uint64_t request_counter = 0;        // the last request id was "r<request_counter>"
    std::chrono::milliseconds receive_timeout{10000}; // the longest a single read waits
    ObsLimits limits;
};

// Connects to 127.0.0.1:port, reads Hello, identifies with the password and
// the event mask and waits for Identified. Connect comes only from the TCP
// connection and the opening handshake (the caller retries on it alone); a
// connection that ends while identifying is PasswordRefused. A server that
// does not ask for a password is refused as Protocol: the program always sets
// one, so such a server is not its OBS. The password never appears in an
// error.
[[nodiscard]] std::expected<ObsClient, ObsError> obs_ws_connect(uint16_t port, const std::string& password,
                                                                uint32_t event_mask, const ObsLimits& limits = {});

// obs-websocket 5's proof of the password:
// Base64(SHA-256(Base64(SHA-256(password + salt)) + challenge)), 44 characters.
std::string obs_ws_auth(std::string_view password, std::string_view salt, std::string_view challenge);

// A new 24-character password of letters and digits from the system's random
// source; Protocol when that source fails.
[[nodiscard]] std::expected<std::string, ObsError> generate_ws_password();

// Writes one message. Closed on any failure.
[[nodiscard]] std::expected<void, ObsError> obs_ws_send(ObsClient& client, const nlohmann::json& message);

// Reads at most one message, waiting at most the client's receive time-out.
// Nothing when no text message came (binary, ping and pong messages count as
// nothing); Closed when the connection ended; Protocol for text that is not
// JSON or a broken WebSocket protocol.
[[nodiscard]] std::expected<std::optional<nlohmann::json>, ObsError> obs_ws_read(ObsClient& client);

// Reads until one message comes or limits.read_until has passed (nothing).
[[nodiscard]] std::expected<std::optional<nlohmann::json>, ObsError> obs_ws_read_until(ObsClient& client);

// Sends a request (ids "r1", "r2"... one per attempt) and waits for the
// answer with its id, queueing the events that arrive meanwhile. Gives the
// answer's "responseData" (JSON null when absent), Refused when the result is
// not true, Timeout after limits.answer. A refusal with code 207 (OBS not
// ready) is retried every limits.retry_pause until limits.retry after the
// first attempt.
[[nodiscard]] std::expected<nlohmann::json, ObsError>
obs_ws_request(ObsClient& client, std::string_view request_type, std::optional<nlohmann::json> request_data = {});

// The oldest queued event, else the next event read within `wait` (at least
// one read is made), else nothing.
[[nodiscard]] std::expected<std::optional<ObsEvent>, ObsError> obs_ws_next_event(ObsClient& client,
                                                                                 std::chrono::milliseconds wait);

// Reads for `duration` (at least one read) and queues every event. Events
// queued before an error stay queued.
[[nodiscard]] std::expected<void, ObsError> obs_ws_pump_events(ObsClient& client, std::chrono::milliseconds duration);

// Every queued event, oldest first; the queue is left empty. Never blocks.
std::vector<ObsEvent> obs_ws_take_events(ObsClient& client);
