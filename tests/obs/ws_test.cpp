/*
 * Checks the obs-websocket client at the message level: the authentication proof, password
 * generation, the Hello, Identify and Identified exchange in obs_ws_connect, requests with
 * numbered ids and retries, strict matching of answers, event queueing, and how obs_ws_read sorts
 * transport outcomes into data, nothing yet, or an ObsError. Most tests run against a
 * ScriptedObsServer playing a list of steps, while FakeTransport returns fixed outcomes that a
 * real server cannot send on demand. Events that arrive while a request waits for its answer are
 * parsed and queued on the ObsClient, and obs_ws_next_event, obs_ws_pump_events and
 * obs_ws_take_events hand them out in arrival order. After the connection ends, later sends and
 * reads on that client fail with Closed.
 */
#include "obs/ws.h"

#include "support/scripted_obs_server.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;
using namespace obs_script;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const std::string password = "AbCdEfGhIjKlMnOpQrStUv12";

// Takes limits so a test can lengthen one wait, such as the answer time, while every other wait
// stays fast.
ObsClient connect_to(const ScriptedObsServer& server, const ObsLimits& limits = fast_limits())
{
    auto client = obs_ws_connect(server.port(), password, obs_ws_event_mask, limits);
    EXPECT_TRUE(client) << client.error();
    return client ? std::move(*client) : ObsClient{};
}

// Drops the client and gives what it sent after Identify.
std::vector<std::string> requests_sent(ObsClient& client, ScriptedObsServer& server)
{
    client = ObsClient{};
    ScriptLog log = server.finish();
    // The server log must report its script as finished with no problems; on failure the first
    // problem is printed.
    EXPECT_TRUE(log.finished);
    EXPECT_TRUE(log.problems.empty()) << log.problems.front();
    if (log.received.empty())
        return {};
    return {log.received.begin() + 1, log.received.end()};
}

// Turns an unexpected success into a test failure plus a made-up Protocol error, so the comparison
// that follows also fails instead of reading an error that is not there.
template <typename T>
ObsError error_of(const std::expected<T, ObsError>& result)
{
    if (result) {
        ADD_FAILURE() << "the call succeeded";
        return ObsError{ObsError::Protocol{"succès inattendu"}};
    }
    return result.error();
}

// Builds the exact compact text the client sends for a request without data: keys sorted and the
// id written as r followed by the number.
std::string request_text(int id, const std::string& type)
{
    return R"({"d":{"requestId":"r)" + std::to_string(id) + R"(","requestType":")" + type + R"("},"op":6})";
}

// A transport that gives what the test says, for what a server cannot send on demand.
class FakeTransport final : public WsTransport {
public:
    // Every read returns the same outcome, every send fails and the transport always reports
    // itself open, so obs_ws_read's sorting can be checked on its own and a failed send shows how
    // the client treats a transport it cannot write to.
    explicit FakeTransport(WsIncoming incoming) : incoming_(std::move(incoming)) {}
    WsIncoming read(std::chrono::milliseconds) override { return incoming_; }
    bool send_text(std::string_view, std::chrono::milliseconds) override { return false; }
    bool is_open() const override { return true; }

private:
    WsIncoming incoming_;
};

} // namespace

TEST(ObsWsAuth, GivesTheProofOBSAccepts)
{
    // Accepted by a real OBS 29 (obs-websocket 5.1.0).
    EXPECT_EQ(obs_ws_auth(password, default_salt, default_challenge), "RvO6EN2FBNHIWSnNDGKOrHWFAG2tiT+6ca4jv1PzIpu=");
    // An empty salt still yields a proof, different from the default one; the loop compares
    // obs_ws_auth with the scripted server's own computation for empty and non-ASCII texts.
    EXPECT_EQ(obs_ws_auth(password, "", default_challenge), "Vt4sqrGiRi7lg/94jFZuJoWEErxsgDfZI80sTcYrgmc=");
    for (const char* text : {"", "é€ mot", "x"})
        EXPECT_EQ(obs_ws_auth(text, text, "défi"), expected_authentication(text, text, "défi"));
}

TEST(ObsWsPassword, TwentyFourLettersOrDigitsFreshEachTime)
{
    std::set<std::string> seen;
    std::set<char> characters;
    for (int i = 0; i < 50; ++i) {
        auto generated = generate_ws_password();
        ASSERT_TRUE(generated);
        EXPECT_EQ(generated->size(), 24u);
        characters.insert(generated->begin(), generated->end());
        seen.insert(*generated);
    }
    // Fifty distinct results show that each call draws a new password instead of repeating one.
    EXPECT_EQ(seen.size(), 50u);
    for (char c : characters)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    EXPECT_GT(characters.size(), 50u); // 1200 draws cover nearly all 62 characters
}

TEST(ObsWsConnect, IdentifiesWithTheProofThenRequestsWithSortedCompactJson)
{
    ScriptedObsServer server(identified(password, {Receive{}, Reply{.response_data = json{{"outputActive", false}}}}));
    auto client = obs_ws_connect(server.port(), password, obs_ws_event_mask, fast_limits());
    ASSERT_TRUE(client) << client.error();
    // The client keeps the receive timeout from the limits it was given, 50 ms with fast_limits.
    EXPECT_EQ(client->receive_timeout, 50ms);

    auto answer = obs_ws_request(*client, "GetRecordStatus");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({{"outputActive", false}}));

    *client = ObsClient{};
    ScriptLog log = server.finish();
    EXPECT_TRUE(log.problems.empty());
    ASSERT_EQ(log.received.size(), 2u);
    // Identify carries the proof for the default salt and challenge, the event mask passed to
    // obs_ws_connect and rpcVersion 1, with keys sorted.
    EXPECT_EQ(log.received[0], R"({"d":{"authentication":"RvM9CQ7WTDSVZKnARKQEiXBSZM2zrY+4ny1hv4ZlEpw=",)"
                               R"("eventSubscriptions":67583,"rpcVersion":1},"op":1})");
    EXPECT_EQ(log.received[1], request_text(1, "GetRecordStatus"));
}

TEST(ObsWsConnect, HelloWithoutSaltUsesAnEmptySalt)
{
    // A salt that is not a string is treated as absent, so the proof is computed with an empty
    // salt.
    ScriptedObsServer server(Script{Send{R"({"d":{"authentication":{"challenge":"abc","salt":7}},"op":0})"},
                                    Identify{password}});
    auto client = connect_to(server);
    client = ObsClient{};
    ScriptLog log = server.finish();
    ASSERT_EQ(log.received.size(), 1u);
    EXPECT_EQ(json::parse(log.received[0])["d"]["authentication"], expected_authentication(password, "", "abc"));
}

TEST(ObsWsConnect, FailuresWhileConnecting)
{
    struct Case {
        const char* name;
        Script script;
        ObsError expected;
        size_t messages_sent;
    };
    // messages_sent counts what the server received: 1 when the client got as far as sending
    // Identify, 0 when it stopped at the Hello. Any close or cut after Identify reads as a refused
    // password, while before Hello it is Closed; an op written as 2.0 is not the integer 2 and is
    // not taken as Identified.
    const Case cases[] = {
        {"wrong password", {Hello{}, Identify{"un autre"}}, {ObsError::PasswordRefused{}}, 1},
        {"close after Identify", {Hello{}, Receive{}, Close{1000, ""}}, {ObsError::PasswordRefused{}}, 1},
        {"connection cut after Identify", {Hello{}, Receive{}, Drop{}}, {ObsError::PasswordRefused{}}, 1},
        {"server without password", {Hello{.authentication = false}}, {ObsError::Protocol{"mot de passe non demandé"}}, 0},
        {"close before Hello", {Close{1001, "bye"}}, {ObsError::Closed{}}, 0},
        {"connection cut before Hello", {Drop{}}, {ObsError::Closed{}}, 0},
        {"event before Hello",
         {Send{event_text("ExitStarted", json::object())}, Hello{}},
         {ObsError::Protocol{"message de bienvenue absent"}},
         0},
        {"no Hello in time", {Pause{800ms}}, {ObsError::Timeout{}}, 0},
        {"Hello that is not JSON", {Send{"{"}}, {ObsError::Protocol{}}, 0},
        {"answer to Identify is not Identified",
         {Hello{}, Receive{}, Send{R"({"d":{},"op":5})"}},
         {ObsError::Protocol{"identification non confirmée"}},
         1},
        {"answer to Identify with op 2.0",
         {Hello{}, Receive{}, Send{R"({"d":{},"op":2.0})"}},
         {ObsError::Protocol{"identification non confirmée"}},
         1},
        {"no Identified in time", {Hello{}, Receive{}}, {ObsError::Timeout{}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedObsServer server(c.script);
        auto client = obs_ws_connect(server.port(), password, obs_ws_event_mask, fast_limits());
        ASSERT_FALSE(client);
        // An empty Protocol text in a case means unreadable JSON, whose parser message varies, so
        // only the start of the sentence is compared.
        if (is<ObsError::Protocol>(c.expected) && std::get<ObsError::Protocol>(c.expected.value).text.empty()) {
            ASSERT_TRUE(is<ObsError::Protocol>(client.error())) << client.error();
            EXPECT_TRUE(obs_error_text(client.error()).starts_with("Réponse inattendue d'OBS : JSON illisible : "));
        } else {
            EXPECT_EQ(client.error(), c.expected);
        }
        // No error text may contain the password.
        EXPECT_EQ(obs_error_text(client.error()).find(password), std::string::npos);
        ScriptLog log = server.finish();
        EXPECT_EQ(log.received.size(), c.messages_sent);
    }
}

TEST(ObsWsConnect, NothingListeningIsAConnectFailure)
{
    auto start = Clock::now();
    // free_local_port gives a port nothing listens on, so the connection is refused at once and
    // reported as Connect with the system's message, well within a second.
    auto client = obs_ws_connect(free_local_port(), password, obs_ws_event_mask, fast_limits());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error(), (ObsError{ObsError::Connect{"Connection refused (os error 111)"}}));
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ObsWsRequest, RetriesCode207WithANewIdEachTime)
{
    // Three 207 refusals and then a success: each retry is a new request with the next id, so r1
    // to r4 go out and the data of the success is returned.
    Script rest;
    for (int i = 0; i < 3; ++i) {
        rest.push_back(Receive{});
        rest.push_back(Reply{.status = refused_status(207, "OBS is not ready to perform the request.")});
    }
    rest.push_back(Receive{});
    rest.push_back(Reply{.response_data = json{{"ok", 1}}});
    ScriptedObsServer server(identified(password, rest));
    auto client = connect_to(server);

    auto answer = obs_ws_request(client, "StartRecord");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({{"ok", 1}}));
    EXPECT_EQ(requests_sent(client, server),
              (std::vector<std::string>{request_text(1, "StartRecord"), request_text(2, "StartRecord"),
                                        request_text(3, "StartRecord"), request_text(4, "StartRecord")}));
}

TEST(ObsWsRequest, Code207UntilTheRetryLimitIsTheRefusal)
{
    int attempts = 0;
    // Every attempt is refused with 207; the client retries for a bounded time, between 600 ms and
    // 1.5 s and between 5 and 14 attempts, then returns the last refusal.
    Serve refuse_all{[&](const json& request) {
        ++attempts;
        return std::vector<std::string>{answer_text(request["d"]["requestId"], "StartRecord", refused_status(207))};
    }};
    ScriptedObsServer server(identified(password, {refuse_all}));
    auto client = connect_to(server);

    auto start = Clock::now();
    auto answer = obs_ws_request(client, "StartRecord");
    auto spent = Clock::now() - start;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), (ObsError{ObsError::Refused{"StartRecord", 207, "sans précision"}}));
    EXPECT_GE(spent, 600ms);
    EXPECT_LT(spent, 1500ms);
    client = ObsClient{};
    server.finish();
    EXPECT_GE(attempts, 5);
    EXPECT_LE(attempts, 14);
}

TEST(ObsWsRequest, AnswersAreReadStrictly)
{
    struct Case {
        const char* answer;
        std::expected<json, ObsError> expected;
    };
    auto refused = [](int64_t code, const char* comment) {
        return std::unexpected(ObsError{ObsError::Refused{"GetRecordStatus", code, comment}});
    };
    // An answer counts only when op is the integer 7 and requestId is the exact string sent;
    // anything else is passed over and the request times out. Success needs result to be the
    // boolean true, and a missing responseData gives null JSON. A refusal keeps its code only when
    // it is an integer within int64, else 0, and its comment only when it is a string, else sans
    // précision; an empty comment is kept.
    const Case cases[] = {
        {R"({"d":{"requestId":"r1","requestStatus":{"code":100,"result":true}},"op":7})", json()},
        {R"({"d":{"requestId":"r1","requestStatus":{"code":100,"result":true},"responseData":[1]},"op":7})",
         json::array({1})},
        {R"({"d":{"requestId":"r1","requestStatus":{"code":501,"result":1}},"op":7})", refused(501, "sans précision")},
        {R"({"d":{"requestId":"r1","requestStatus":{"code":-3,"comment":"","result":false}},"op":7})",
         refused(-3, "")},
        {R"({"d":{"requestId":"r1","requestStatus":{"code":9223372036854775808,"comment":"x","result":false}},"op":7})",
         refused(0, "x")},
        {R"({"d":{"requestId":"r1","requestStatus":{"code":600.0,"comment":5,"result":false}},"op":7})",
         refused(0, "sans précision")},
        {R"({"d":{"requestId":"r1","requestStatus":true},"op":7})", refused(0, "sans précision")},
        {R"({"d":{"requestId":"r1"},"op":7})", refused(0, "sans précision")},
        // Not the answer: the request runs out of time.
        {R"({"d":{"requestId":"r1","requestStatus":{"code":100,"result":true}},"op":7.0})",
         std::unexpected(ObsError{ObsError::Timeout{}})},
        {R"({"d":{"requestId":"R1","requestStatus":{"code":100,"result":true}},"op":7})",
         std::unexpected(ObsError{ObsError::Timeout{}})},
        {R"({"d":{"requestId":1,"requestStatus":{"code":100,"result":true}},"op":7})",
         std::unexpected(ObsError{ObsError::Timeout{}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedObsServer server(identified(password, {Receive{}, Send{c.answer}}));
        auto client = connect_to(server);
        auto answer = obs_ws_request(client, "GetRecordStatus");
        EXPECT_EQ(answer.has_value(), c.expected.has_value());
        if (answer && c.expected) {
            EXPECT_EQ(*answer, *c.expected);
        }
        if (!answer && !c.expected) {
            EXPECT_EQ(answer.error(), c.expected.error());
        }
    }
}

TEST(ObsWsRequest, LateAnswerIsDroppedAndEventsMeanwhileAreQueuedInOrder)
{
    // The server takes both requests before answering: the reply to r1 comes after the first
    // request has timed out, then three messages, then the reply to r2. The second request drops
    // the late r1 answer and queues the two events it reads, but not the op 9 message.
    ScriptedObsServer server(identified(
        password, {Receive{}, Receive{}, Reply{.request = 0, .response_data = json{{"late", true}}},
                   Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STARTING")}, Send{R"({"d":{},"op":9})"},
                   Send{event_text("CurrentSceneChanged", {{"sceneName", "Scène"}})},
                   Reply{.request = 1, .response_data = json{{"late", false}}}}));
    auto client = connect_to(server);

    auto first = obs_ws_request(client, "GetRecordStatus");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), ObsError{ObsError::Timeout{}});
    auto second = obs_ws_request(client, "GetRecordStatus");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, json({{"late", false}}));

    // A zero wait still returns an event already queued.
    auto next = obs_ws_next_event(client, 0ms);
    ASSERT_TRUE(next && *next);
    EXPECT_EQ(**next, (ObsEvent{ObsEvent::RecordStateChanged{OutputState::Starting, {}}}));
    auto rest = obs_ws_take_events(client);
    EXPECT_EQ(rest, std::vector<ObsEvent>{ObsEvent{ObsEvent::Other{}}});
    EXPECT_TRUE(obs_ws_take_events(client).empty());
    EXPECT_EQ(requests_sent(client, server),
              (std::vector<std::string>{request_text(1, "GetRecordStatus"), request_text(2, "GetRecordStatus")}));
}

TEST(ObsWsRequest, RequestDataIsSentSortedAndOnlyWhenGiven)
{
    ScriptedObsServer server(identified(password, {Receive{}, Reply{}}));
    auto client = connect_to(server);
    json data = {{"zeta", 1}, {"alpha", {{"b", "é"}, {"a", nullptr}}}};
    ASSERT_TRUE(obs_ws_request(client, "Réglage", data));
    EXPECT_EQ(requests_sent(client, server),
              std::vector<std::string>{R"({"d":{"requestData":{"alpha":{"a":null,"b":"é"},"zeta":1},)"
                                       R"("requestId":"r1","requestType":"Réglage"},"op":6})"});
}

TEST(ObsWsRequest, ConnectionEndingDuringARequestIsClosedAtOnce)
{
    // Both a close frame and a dropped connection must end the request well before its answer
    // limit, here raised to 5 s.
    for (Step end : {Step{Close{1000, ""}}, Step{Drop{}}}) {
        ScriptedObsServer server(identified(password, {Receive{}, Pause{50ms}, end}));
        ObsLimits limits = fast_limits();
        limits.answer = 5s;
        auto client = connect_to(server, limits);
        auto start = Clock::now();
        auto answer = obs_ws_request(client, "StopRecord");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), ObsError{ObsError::Closed{}});
        EXPECT_LT(Clock::now() - start, 2s);
        // The connection stays closed for every later call.
        EXPECT_EQ(error_of(obs_ws_send(client, json::object())), ObsError{ObsError::Closed{}});
        EXPECT_EQ(error_of(obs_ws_read(client)), ObsError{ObsError::Closed{}});
    }
}

TEST(ObsWsRead, NonTextMessagesAreNothingYetAndTheWaitGoesOn)
{
    // Binary frames, even empty ones, and ping and pong frames are not answers; the request keeps
    // waiting and ends in Timeout after at least 300 ms.
    ScriptedObsServer server(identified(password, {Receive{}, SendBinary{"\x01\x02"}, Ping{}, Pong{}, SendBinary{""}}));
    auto client = connect_to(server);
    auto start = Clock::now();
    auto answer = obs_ws_request(client, "GetRecordStatus");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), ObsError{ObsError::Timeout{}});
    EXPECT_GE(Clock::now() - start, 300ms);
}

TEST(ObsWsRead, MessagesThatEndTheConnectionOrBreakTheProtocol)
{
    struct Case {
        const char* name;
        Step step;
        std::string sentence_start;
    };
    // Unreadable JSON, including valid JSON followed by more text, and text frames that are not
    // UTF-8 are protocol errors; a close frame and a cut connection both read as an interrupted
    // connection.
    const Case cases[] = {
        {"lone brace", Send{"{"}, "Réponse inattendue d'OBS : JSON illisible : "},
        {"trailing text", Send{R"({"op":5} x)"}, "Réponse inattendue d'OBS : JSON illisible : "},
        {"invalid UTF-8 in a text message", Send{"{\"d\":\"\xff\"}"},
         "Réponse inattendue d'OBS : The WebSocket frame payload was not valid utf8"},
        {"close message", Close{4000, "bye"}, "La connexion avec OBS s'est interrompue."},
        {"connection cut", Drop{}, "La connexion avec OBS s'est interrompue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedObsServer server(identified(password, {c.step}));
        auto client = connect_to(server);
        auto event = obs_ws_next_event(client, 1s);
        ASSERT_FALSE(event);
        EXPECT_TRUE(obs_error_text(event.error()).starts_with(c.sentence_start)) << event.error();
    }
}

// Whatever answers on OBS's port could send these; a value this deep would
// overflow the stack when copied. The texts are built by hand: a JSON value
// that deep cannot be built here either.
TEST(ObsWsRead, MessagesNestedDeeperThan64LevelsAreRefused)
{
    // arrays(n) writes n nested empty arrays as text; for example arrays(2) gives [[]].
    auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto event_holding = [](const std::string& data) {
        return R"({"d":{"eventData":)" + data + R"(,"eventIntent":64,"eventType":"ExitStarted"},"op":5})";
    };
    // 100000 levels, far past the limit, checked on the Hello, inside a request wait and in event
    // reading.
    const std::string deep = arrays(100'000);
    const ObsError refused{ObsError::Protocol{"message imbriqué sur plus de 64 niveaux"}};

    { // as OBS's Hello
        ScriptedObsServer server(Script{Send{R"({"d":)" + deep + R"(,"op":0})"}});
        auto client = obs_ws_connect(server.port(), password, obs_ws_event_mask, fast_limits());
        ASSERT_FALSE(client);
        EXPECT_EQ(client.error(), refused);
    }
    { // as an event, while waiting for an answer and while reading events
        ScriptedObsServer server(identified(password, {Receive{}, Send{event_holding(deep)}, Send{event_holding(deep)}}));
        auto client = connect_to(server);
        EXPECT_EQ(error_of(obs_ws_request(client, "GetRecordStatus")), refused);
        EXPECT_EQ(error_of(obs_ws_next_event(client, 1s)), refused);
    }
    { // 64 levels in all (the message, "d" and 62 arrays) are read, 65 are not
        // The first message sits exactly at the limit and is read; the second, one level deeper,
        // is refused.
        ScriptedObsServer server(identified(password, {Send{event_holding(arrays(62))}, Send{event_holding(arrays(63))}}));
        auto client = connect_to(server);
        auto event = obs_ws_next_event(client, 1s);
        ASSERT_TRUE(event) << event.error();
        EXPECT_TRUE(*event);
        EXPECT_EQ(error_of(obs_ws_next_event(client, 1s)), refused);
    }
}

TEST(ObsWsRead, TransportOutcomesAreClassified)
{
    struct Case {
        WsIncoming incoming;
        std::expected<std::optional<json>, ObsError> expected;
    };
    // Text is parsed; binary, ping, pong and a timed-out read are nothing yet; a close frame, an
    // already closed transport and an I/O error all become Closed, dropping the system's message;
    // a failed frame becomes Protocol with its message.
    const Case cases[] = {
        {{WsIncomingKind::Text, R"({"op":5})"}, json{{"op", 5}}},
        {{WsIncomingKind::Binary, "x"}, std::nullopt},
        {{WsIncomingKind::Ping, ""}, std::nullopt},
        {{WsIncomingKind::Pong, ""}, std::nullopt},
        {{WsIncomingKind::TimedOut, ""}, std::nullopt},
        {{WsIncomingKind::Close, ""}, std::unexpected(ObsError{ObsError::Closed{}})},
        {{WsIncomingKind::Closed, ""}, std::unexpected(ObsError{ObsError::Closed{}})},
        {{WsIncomingKind::IoError, "Connection reset by peer (os error 104)"},
         std::unexpected(ObsError{ObsError::Closed{}})},
        {{WsIncomingKind::Failed, "bad frame opcode"}, std::unexpected(ObsError{ObsError::Protocol{"bad frame opcode"}})},
    };
    for (const auto& c : cases) {
        ObsClient client;
        // The client is built directly around the fake transport, without a handshake.
        client.connection = std::make_unique<FakeTransport>(c.incoming);
        EXPECT_EQ(obs_ws_read(client), c.expected) << static_cast<int>(c.incoming.kind);
        if (c.incoming.kind == WsIncomingKind::Text) { // a transport that cannot write gives Closed
            EXPECT_EQ(error_of(obs_ws_send(client, json::object())), ObsError{ObsError::Closed{}});
        }
    }
}

TEST(ObsWsEvents, PumpQueuesEveryEventForItsWholeDuration)
{
    json levels = {{"inputs",
                    {{{"inputName", "Audio du bureau"}, {"inputLevelsMul", json::parse("[[0.1,0.5,0.6],[0.2,0.25,0.3]]")}},
                     {{"inputName", "Micro"}, {"inputLevelsMul", json::array()}}}}};
    // Events come before and after a 100 ms pause with an unmatched answer between them; the pump
    // keeps reading for the full 300 ms, queues the three events and skips the op 7 message.
    ScriptedObsServer server(identified(password, {Send{event_text("InputVolumeMeters", levels)}, Pause{100ms},
                                                   Send{event_text("StudioModeStateChanged", json::object())},
                                                   Send{R"({"d":{"requestId":"r9"},"op":7})"},
                                                   Send{event_text("InputVolumeMeters", levels)}}));
    auto client = connect_to(server);
    auto start = Clock::now();
    ASSERT_TRUE(obs_ws_pump_events(client, 300ms));
    EXPECT_GE(Clock::now() - start, 300ms);

    auto events = obs_ws_take_events(client);
    ASSERT_EQ(events.size(), 3u);
    const auto* meters = std::get_if<ObsEvent::InputVolumeMeters>(&events[0].value);
    ASSERT_NE(meters, nullptr);
    ASSERT_EQ(meters->inputs.size(), 2u);
    EXPECT_EQ(meters->inputs[0].input_name, "Audio du bureau");
    // The first input's loudest peak is 0.5, giving about -6.02 dB; the empty levels of Micro give
    // the -120 floor.
    EXPECT_NEAR(meters->inputs[0].level_db, -6.02f, 0.01f);
    EXPECT_EQ(meters->inputs[1].level_db, -120.0f);
    EXPECT_TRUE(is<ObsEvent::Other>(events[1]));
    EXPECT_EQ(events[2], events[0]);
}

TEST(ObsWsEvents, PumpErrorKeepsTheEventsQueuedBeforeIt)
{
    ScriptedObsServer server(identified(password, {Send{event_text("ExitStarted", json::object())}, Drop{}}));
    auto client = connect_to(server);
    // The cut ends the pump with Closed, yet the ExitStarted event read before it stays queued.
    auto pumped = obs_ws_pump_events(client, 1s);
    ASSERT_FALSE(pumped);
    EXPECT_EQ(pumped.error(), ObsError{ObsError::Closed{}});
    EXPECT_EQ(obs_ws_take_events(client).size(), 1u);
}

TEST(ObsWsEvents, NextEventGivesAnyEventAtOnceAndNothingAfterItsWait)
{
    // The first message is an answer to no request and is skipped; the op 5 message with null data
    // still becomes an Other event and is returned without waiting out the 2 s limit.
    ScriptedObsServer server(identified(password, {Send{R"({"d":{},"op":7})"}, Send{R"({"d":null,"op":5})"}}));
    auto client = connect_to(server);
    auto event = obs_ws_next_event(client, 2s);
    ASSERT_TRUE(event && *event);
    EXPECT_TRUE(is<ObsEvent::Other>(**event));

    auto start = Clock::now();
    // With nothing left to read, the call succeeds with no event, and only after its whole wait.
    auto nothing = obs_ws_next_event(client, 120ms);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_GE(Clock::now() - start, 120ms);
    EXPECT_LT(Clock::now() - start, 1s);
}
