// The WebSocket connection under the obs-websocket client: one plain ws://
// connection to 127.0.0.1, read one message at a time, write one text message
// at a time. The client classifies what a read gives; the transport only
// reports it. Tests can put a scripted transport under the same client code.
//
// A read that finds nothing within its wait is an ordinary outcome: the read
// stays pending inside the transport and the next call goes on with it, so a
// message is never lost or cut in half by a wait that ended.
//
// Not thread-safe: one thread owns the transport (the recording worker).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

enum class WsIncomingKind : uint8_t {
    Text,        // a complete text message, in `data`
    Binary,      // a binary message (or another non-text data message)
    Ping,        // a ping, already answered by the transport
    Pong,        // a pong
    Close,       // the peer's close message
    Closed,      // the connection is closed or was already closed
    TimedOut,    // nothing arrived within the wait (or the socket would block)
    IoError,     // any other input/output error; `data` holds its text
    Failed,      // the peer broke the WebSocket protocol, an oversized message, bad UTF-8...; `data` holds the text
};

struct WsIncoming {
    WsIncomingKind kind = WsIncomingKind::TimedOut;
    std::string data;
};

class WsTransport {
public:
    virtual ~WsTransport() = default;

    // Waits at most `wait` for one message. A wait of zero only takes what has
    // already arrived.
    virtual WsIncoming read(std::chrono::milliseconds wait) = 0;

    // Writes one text message and flushes it, giving up after `limit`. False
    // when the message could not be written; the connection is then unusable.
    virtual bool send_text(std::string_view text, std::chrono::milliseconds limit) = 0;

    // False once the connection is closing or closed.
    virtual bool is_open() const = 0;
};

// Connects to 127.0.0.1:port (giving up after connect_limit) and runs the
// WebSocket opening handshake for "ws://127.0.0.1:<port>" with path "/", no
// subprotocol and no extra header (giving up after handshake_limit). The error
// is the system's or the WebSocket client's text. Dropping the transport
// closes the socket at once, without a closing handshake.
[[nodiscard]] std::expected<std::unique_ptr<WsTransport>, std::string>
open_ws_transport(uint16_t port, std::chrono::milliseconds connect_limit, std::chrono::milliseconds handshake_limit);
