// The one error type of the obs-websocket client. Every failure of connecting,
// reading, requesting or waiting is one of six variants, each with a fixed
// French sentence (obs_error_text) that the recording worker shows, often
// after a context of its own. Callers also tell the variants apart: the
// connection retry goes on only after Connect.
//
//     auto status = obs_ws_record_status(client);
//     if (!status && is<ObsError::Timeout>(status.error())) ...
//     std::string shown = obs_error_text(status.error());
#pragma once

#include "sync/variant_record.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <system_error>
#include <variant>

struct ObsError {
    // The TCP connection or the WebSocket opening handshake failed.
    struct Connect {
        std::string text;
        bool operator==(const Connect&) const = default;
    };
    // The connection ended while the client waited for Identified.
    struct PasswordRefused {
        bool operator==(const PasswordRefused&) const = default;
    };
    // OBS's messages are not what the client expects.
    struct Protocol {
        std::string text;
        bool operator==(const Protocol&) const = default;
    };
    // A request was answered without "result" true.
    struct Refused {
        std::string request_type;
        int64_t code = 0;
        std::string comment;
        bool operator==(const Refused&) const = default;
    };
    // No Hello, no Identified, no answer or not the awaited state in time.
    struct Timeout {
        bool operator==(const Timeout&) const = default;
    };
    // The connection is closed or lost, or a message could not be sent.
    struct Closed {
        bool operator==(const Closed&) const = default;
    };

    std::variant<Connect, PasswordRefused, Protocol, Refused, Timeout, Closed> value;

    bool operator==(const ObsError&) const = default;
};

// The French sentence of the error.
std::string obs_error_text(const ObsError& error);

// Writes the sentence; also lets test frameworks print the error.
std::ostream& operator<<(std::ostream& out, const ObsError& error);

// A system input/output error as a connection failure, worded by the system.
ObsError io_error_to_obs_error(const std::error_code& error);
