/*
 * Speaks obs-websocket 5 over one WebSocket transport: obs_ws_connect reads Hello (op 0), sends
 * Identify (op 1) with the password proof and waits for Identified (op 2). obs_ws_request then
 * sends Request messages (op 6) and waits for the RequestResponse (op 7) whose id matches. Every
 * read goes through read_message, which parses one text message under a nesting limit and maps the
 * transport's outcomes to nothing, Closed or Protocol. Event messages (op 5) met while waiting are
 * queued in pending_events, which obs_ws_next_event drains first and obs_ws_take_events empties.
 * Each read is shortened by wait_before so no loop waits past its steady-clock deadline.
 */
#include "obs/ws.h"

#include "platform/random.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Builders for the three ObsError kinds this file reports from many places; Refused, Connect and
// PasswordRefused are built where their details are known.
ObsError closed_error()
{
    return ObsError{ObsError::Closed{}};
}

ObsError timeout_error()
{
    return ObsError{ObsError::Timeout{}};
}

ObsError protocol_error(std::string text)
{
    return ObsError{ObsError::Protocol{std::move(text)}};
}

// The deepest nesting of arrays and objects a message may have. OBS's own
// messages stay under ten levels; a deeper value is refused while it is
// parsed, because copying or destroying a JSON value recurses once per level
// and a hostile message could overflow the stack.
constexpr int max_message_depth = 64;

// The message's JSON value; nothing when it nests deeper than
// max_message_depth (its deep parts are never built). Throws as json::parse.
std::optional<json> parse_message(std::string_view text)
{
    bool too_deep = false;
    // With the limit of 64, the top-level value starts at depth 0, so 64 nested levels are
    // accepted and a container opening at depth 64, the 65th level, is refused.
    json::parser_callback_t limit = [&too_deep](int depth, json::parse_event_t event, json&) {
        // depth counts the arrays and objects that enclose the one starting.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= max_message_depth) {
            too_deep = true;
            return false; // dropped unbuilt, with all it holds
        }
        return true;
    };
    // Returning false from the callback discards the value instead of throwing, so the refusal is
    // only known through the flag, checked after parsing.
    json value = json::parse(text, limit);
    if (too_deep)
        return std::nullopt;
    return value;
}

// A JSON integer as a signed 64-bit value. Floating-point numbers (even 7.0)
// and integers beyond the signed range are not integers here.
std::optional<int64_t> json_int64(const json& value)
{
    // nlohmann::json stores non-negative integers as unsigned, so 2^63 arrives here and is refused
    // rather than wrapping to a negative number.
    if (value.is_number_unsigned()) {
        auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

std::optional<int64_t> message_op(const json& message)
{
    if (!message.is_object())
        return std::nullopt;
    // A missing or non-integer op gives nothing, which compares unequal to every op number, so
    // callers treat such a message as unknown.
    auto op = message.find("op");
    if (op == message.end())
        return std::nullopt;
    return json_int64(*op);
}

// The message's "d", or JSON null when it has none.
json message_data(const json& message)
{
    // On a value that is not an object, find gives end(), so the result is JSON null there too.
    auto data = message.find("d");
    return data == message.end() ? json() : *data;
}

// Gives an empty string when the key is absent or not a string: a missing salt then enters the
// proof as empty, and a missing requestId never matches the "r…" ids.
std::string text_member(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return {};
    return member->get<std::string>();
}

// How long one read may wait so as not to overrun the deadline: never more
// than the receive time-out, zero once the deadline has passed (a zero read
// still takes what has already arrived).
std::chrono::milliseconds wait_before(const ObsClient& client, Clock::time_point deadline)
{
    // Rounding up keeps a remainder such as 0.4 ms at 1 ms rather than a zero poll; with 350 ms
    // left and a 200 ms receive time-out the read waits 200 ms.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left < std::chrono::milliseconds::zero())
        left = std::chrono::milliseconds::zero();
    return std::min(left, client.receive_timeout);
}

std::expected<std::optional<json>, ObsError> read_message(ObsClient& client, std::chrono::milliseconds wait)
{
    if (!client.connection)
        return std::unexpected(closed_error());
    // Each transport outcome maps to one of three results: a parsed message, nothing (the caller
    // keeps waiting), or an error that ends the caller's loop.
    WsIncoming incoming = client.connection->read(wait);
    switch (incoming.kind) {
    case WsIncomingKind::Text:
        try {
            std::optional<json> message = parse_message(incoming.data);
            if (!message)
                return std::unexpected(protocol_error("message imbriqué sur plus de " +
                                                      std::to_string(max_message_depth) + " niveaux"));
            return message;
        } catch (const json::exception& error) {
            return std::unexpected(protocol_error(std::string("JSON illisible : ") + error.what()));
        }
    case WsIncomingKind::Binary:
    case WsIncomingKind::Ping:
    case WsIncomingKind::Pong:
    case WsIncomingKind::TimedOut:
        // Non-text frames and a quiet wait carry no message; callers loop on their own deadline.
        return std::nullopt;
    case WsIncomingKind::Close:
    case WsIncomingKind::Closed:
    case WsIncomingKind::IoError:
        return std::unexpected(closed_error());
    case WsIncomingKind::Failed:
        return std::unexpected(protocol_error(incoming.data));
    }
    // Reached only for a kind value outside the ones listed above.
    return std::unexpected(closed_error());
}

// The answer to one attempt: its data, or the refusal it carries.
std::expected<json, ObsError> answer_of(const json& data, std::string_view request_type)
{
    // Success needs "requestStatus" to be an object whose "result" is boolean true;
    // {"requestStatus":{"result":true}} without "responseData" gives JSON null.
    auto status = data.find("requestStatus");
    if (status != data.end() && status->is_object()) {
        auto result = status->find("result");
        if (result != status->end() && result->is_boolean() && result->get<bool>()) {
            auto response = data.find("responseData");
            return response == data.end() ? json() : *response;
        }
    }
    // Defaults kept when OBS gives no usable status: code 0 and the comment "sans précision".
    ObsError::Refused refused{std::string(request_type), 0, "sans précision"};
    if (status != data.end() && status->is_object()) {
        if (auto code = status->find("code"); code != status->end())
            refused.code = json_int64(*code).value_or(0);
        if (auto comment = status->find("comment"); comment != status->end() && comment->is_string())
            refused.comment = comment->get<std::string>();
    }
    return std::unexpected(ObsError{std::move(refused)});
}

std::expected<json, ObsError> request_attempt(ObsClient& client, std::string_view request_type,
                                              const std::optional<json>& request_data)
{
    // The counter moves before sending, so even an attempt whose send fails uses up its id and no
    // two attempts share one.
    ++client.request_counter;
    std::string id = "r" + std::to_string(client.request_counter);
    json data = json::object();
    data["requestType"] = request_type;
    data["requestId"] = id;
    if (request_data)
        data["requestData"] = *request_data;
    json message = json::object();
    message["op"] = 6;
    message["d"] = std::move(data);
    if (auto sent = obs_ws_send(client, message); !sent)
        return std::unexpected(sent.error());

    // The answer deadline starts once the request is written, so a slow send does not shorten the
    // wait for the answer.
    auto limit = Clock::now() + client.limits.answer;
    for (;;) {
        auto read = read_message(client, wait_before(client, limit));
        if (!read)
            return std::unexpected(read.error());
        if (*read) {
            const json& received = **read;
            auto op = message_op(received);
            // Events are queued in arrival order so that obs_ws_next_event and obs_ws_take_events
            // still see them after the request returns.
            if (op == 5) {
                client.pending_events.push_back(parse_obs_event(message_data(received)));
            } else if (op == 7) {
                // Answers to earlier attempts (late or timed out) carry other ids and are dropped.
                json answer = message_data(received);
                if (text_member(answer, "requestId") == id)
                    return answer_of(answer, request_type);
            }
        }
        // The deadline is checked after the message is handled, so an answer taken by the final
        // zero-length read still counts.
        if (Clock::now() >= limit)
            return std::unexpected(timeout_error());
    }
}

std::array<unsigned char, 32> sha256(std::string_view text)
{
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

std::string base64(const std::array<unsigned char, 32>& bytes)
{
    std::array<unsigned char, 45> text{}; // 44 characters and the terminating zero
    // 32 bytes make 11 groups of three (the last padded), each written as four characters: 44
    // characters, which EVP_EncodeBlock follows with a zero byte.
    int size = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(size));
}

} // namespace

std::expected<ObsClient, ObsError> obs_ws_connect(uint16_t port, const std::string& password, uint32_t event_mask,
                                                  const ObsLimits& limits)
{
    // Only a failure here becomes Connect; later failures take other kinds, so the caller can
    // retry on Connect alone.
    auto transport = open_ws_transport(port, limits.connect, limits.send);
    if (!transport)
        return std::unexpected(ObsError{ObsError::Connect{transport.error()}});
    ObsClient client;
    client.connection = std::move(*transport);
    // The long receive time-out applies during the handshake; it is shortened at the end once
    // identified.
    client.receive_timeout = limits.receive;
    client.limits = limits;

    auto hello = obs_ws_read_until(client);
    if (!hello)
        return std::unexpected(hello.error());
    if (!*hello)
        return std::unexpected(timeout_error());
    // A message with no usable op gives nothing here, which also differs from 0 and counts as a
    // missing Hello.
    if (message_op(**hello) != 0)
        return std::unexpected(protocol_error("message de bienvenue absent"));
    json hello_data = message_data(**hello);
    if (!hello_data.is_object() || !hello_data.contains("authentication"))
        return std::unexpected(protocol_error("mot de passe non demandé"));

    // The salt and challenge are read with text_member, so non-string values enter the proof as
    // empty strings.
    const json& authentication = hello_data["authentication"];
    json identify = json::object();
    identify["rpcVersion"] = 1;
    identify["eventSubscriptions"] = event_mask;
    identify["authentication"] = obs_ws_auth(password, text_member(authentication, "salt"),
                                             text_member(authentication, "challenge"));
    json message = json::object();
    message["op"] = 1;
    message["d"] = std::move(identify);
    if (auto sent = obs_ws_send(client, message); !sent)
        return std::unexpected(sent.error());

    auto identified = obs_ws_read_until(client);
    if (!identified) {
        // OBS ends the connection when the password is wrong, with or without a close code.
        if (is<ObsError::Closed>(identified.error()))
            return std::unexpected(ObsError{ObsError::PasswordRefused{}});
        return std::unexpected(identified.error());
    }
    if (!*identified)
        return std::unexpected(timeout_error());
    if (message_op(**identified) != 2)
        return std::unexpected(protocol_error("identification non confirmée"));

    // With the default of 200 ms, each later single read and each step of the waiting loops
    // returns to its caller within about that long.
    client.receive_timeout = limits.receive_identified;
    return client;
}

std::string obs_ws_auth(std::string_view password, std::string_view salt, std::string_view challenge)
{
    // Two rounds: the first gives the Base64 secret from the password and salt, the second proves
    // it against this connection's challenge.
    std::string secret = base64(sha256(std::string(password) + std::string(salt)));
    return base64(sha256(secret + std::string(challenge)));
}

std::expected<std::string, ObsError> generate_ws_password()
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::byte, 24> bytes{};
    if (auto filled = fill_random_bytes(bytes); !filled)
        return std::unexpected(protocol_error("générateur aléatoire indisponible : " + filled.error()));
    // Each byte modulo 62: no byte is rejected, so the first eight characters
    // come a little more often, which 24 characters easily absorb.
    std::string password;
    for (std::byte byte : bytes)
        password += alphabet[std::to_integer<unsigned>(byte) % alphabet.size()];
    return password;
}

std::expected<void, ObsError> obs_ws_send(ObsClient& client, const nlohmann::json& message)
{
    if (!client.connection || !client.connection->is_open())
        return std::unexpected(closed_error());
    // A path that is not valid UTF-8 must not make the writer throw.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!client.connection->send_text(text, client.limits.send))
        return std::unexpected(closed_error());
    return {};
}

std::expected<std::optional<nlohmann::json>, ObsError> obs_ws_read(ObsClient& client)
{
    return read_message(client, client.receive_timeout);
}

std::expected<std::optional<nlohmann::json>, ObsError> obs_ws_read_until(ObsClient& client)
{
    // Returns at the first message or error; only an empty wait up to the deadline gives nothing.
    auto deadline = Clock::now() + client.limits.read_until;
    for (;;) {
        auto read = read_message(client, wait_before(client, deadline));
        if (!read || *read)
            return read;
        if (Clock::now() >= deadline)
            return std::nullopt;
    }
}

std::expected<nlohmann::json, ObsError> obs_ws_request(ObsClient& client, std::string_view request_type,
                                                       std::optional<nlohmann::json> request_data)
{
    // The retry window starts before the first attempt, so time spent waiting on each attempt
    // counts against it.
    auto retry_limit = Clock::now() + client.limits.retry;
    for (;;) {
        auto answer = request_attempt(client, request_type, request_data);
        // Only Refused can be retried: success, Timeout, Closed and Protocol return at once.
        if (answer || !is<ObsError::Refused>(answer.error()))
            return answer;
        // With instant 207 refusals and the defaults, about 45000 / 250 = 180 pauses fit before
        // the limit; any other code returns the refusal unchanged.
        if (std::get<ObsError::Refused>(answer.error().value).code != 207 || Clock::now() >= retry_limit)
            return answer;
        std::this_thread::sleep_for(client.limits.retry_pause);
    }
}

std::expected<std::optional<ObsEvent>, ObsError> obs_ws_next_event(ObsClient& client, std::chrono::milliseconds wait)
{
    // Queued events go first, so events gathered during requests or pumping keep their order ahead
    // of new ones.
    if (!client.pending_events.empty()) {
        ObsEvent event = std::move(client.pending_events.front());
        client.pending_events.pop_front();
        return event;
    }
    auto deadline = Clock::now() + wait;
    for (;;) {
        auto read = read_message(client, wait_before(client, deadline));
        if (!read)
            return std::unexpected(read.error());
        // Messages other than events read here are not kept.
        if (*read && message_op(**read) == 5)
            return parse_obs_event(message_data(**read));
        if (Clock::now() >= deadline)
            return std::nullopt;
    }
}

std::expected<void, ObsError> obs_ws_pump_events(ObsClient& client, std::chrono::milliseconds duration)
{
    auto deadline = Clock::now() + duration;
    // A do-while makes at least one read, so a zero duration still takes what has already arrived
    // through a zero wait.
    do {
        auto read = read_message(client, wait_before(client, deadline));
        if (!read)
            return std::unexpected(read.error());
        if (*read && message_op(**read) == 5)
            client.pending_events.push_back(parse_obs_event(message_data(**read)));
    } while (Clock::now() < deadline);
    return {};
}

std::vector<ObsEvent> obs_ws_take_events(ObsClient& client)
{
    // Move iterators take the events out of the queue without copying; the emptied entries are
    // then cleared.
    std::vector<ObsEvent> events(std::make_move_iterator(client.pending_events.begin()),
                                 std::make_move_iterator(client.pending_events.end()));
    client.pending_events.clear();
    return events;
}
