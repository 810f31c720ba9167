/*
 * Checks the recording requests built on the obs-websocket client against a ScriptedObsServer that
 * plays a script of steps and logs each text it receives. Each test connects with connect_to and
 * runs requests; requests_sent then drops the client, finishes the server and returns the logged
 * texts after Identify, so the exact JSON of every request, ids r1, r2 and so on included, can be
 * compared. The tests cover the record status reader, the fallback from SetRecordDirectory to a
 * profile parameter, how refusals surface, and the waits for the started and stopped record
 * states.
 */
#include "obs/ws_requests.h"

#include "obs/profile.h"

#include "support/scripted_obs_server.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace obs_script;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The scripted server and the client share this password, so Identify carries a proof the server
// accepts.
const std::string password = "motdepasse0123456789ABCD";

ObsClient connect_to(const ScriptedObsServer& server)
{
    // fast_limits shortens the client's waits so timeout cases end quickly; a failed connection
    // gives a default ObsClient so the test goes on after the failure is reported.
    auto client = obs_ws_connect(server.port(), password, obs_ws_event_mask, fast_limits());
    EXPECT_TRUE(client) << client.error();
    return client ? std::move(*client) : ObsClient{};
}

// Drops the client and gives what it sent after Identify.
std::vector<std::string> requests_sent(ObsClient& client, ScriptedObsServer& server)
{
    // The client is reset before finish() so its connection is already closed when the server's
    // log is taken.
    client = ObsClient{};
    ScriptLog log = server.finish();
    EXPECT_TRUE(log.problems.empty());
    if (log.received.empty())
        return {};
    // The first received text is the Identify message, so it is skipped.
    return {log.received.begin() + 1, log.received.end()};
}

// Answers every request with success and the data `data_for` gives for its type.
Serve answer_all(std::function<std::optional<json>(const std::string& request_type)> data_for)
{
    // Each incoming request is answered with code 100 and result true under its own requestId, so
    // any number of requests of any type succeed.
    return Serve{[data_for](const json& message) {
        const json& d = message["d"];
        std::string type = d["requestType"];
        return std::vector<std::string>{
            answer_text(d["requestId"], type, {{"code", 100}, {"result", true}}, data_for(type))};
    }};
}

} // namespace

TEST(RecordStatus, ReadsOnlyWellTypedFields)
{
    struct Case {
        const char* response;
        bool active;
        uint64_t duration_ms;
        uint64_t bytes;
    };
    // Fields are read only with their exact JSON type: outputDuration and outputBytes must be
    // unsigned integers, so 1500.0, -1, strings and 1e3 fall back to 0, and outputActive must be a
    // boolean. The largest uint64 value is kept whole, and a non-object response gives an
    // inactive, all-zero status.
    const Case cases[] = {
        {R"({"outputActive":true})", true, 0, 0},
        {R"({"outputActive":true,"outputDuration":1500,"outputBytes":18446744073709551615})", true, 1500,
         18446744073709551615u},
        {R"({"outputActive":true,"outputDuration":1500.0,"outputBytes":-1})", true, 0, 0},
        {R"({"outputActive":"true","outputDuration":"12","outputBytes":1e3})", false, 0, 0},
        {R"([true, 1, 2])", false, 0, 0},
        {"null", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        RecordStatus status = record_status_from_response(json::parse(c.response));
        EXPECT_EQ(status.output_active, c.active);
        EXPECT_EQ(status.output_duration_ms, c.duration_ms);
        EXPECT_EQ(status.output_bytes, c.bytes);
    }
}

TEST(RecordingRequests, StartRoadSendsTheRequestsOfTheProgram)
{
    ScriptedObsServer server(identified(password, {answer_all([](const std::string& type) -> std::optional<json> {
        if (type == "GetRecordStatus")
            return json{{"outputActive", true}, {"outputDuration", 2500}, {"outputBytes", 1234}};
        return std::nullopt;
    })}));
    auto client = connect_to(server);

    // The file name text goes out unchanged, spaces and non-ASCII letters included.
    ASSERT_TRUE(obs_ws_set_profile_parameter(client, "Output", "FilenameFormatting", "Réunion budget 2025"));
    // Here a backslash belongs to a folder's name: it stays, as in basic.ini's
    // RecFilePath, or OBS would record into another folder.
    ASSERT_TRUE(obs_ws_set_record_directory(client, "/srv/cours\\2024/2024-05-02/"));
    ASSERT_TRUE(obs_ws_set_record_directory(client, "/home/anne/Vidéos/2024-05-02"));
    ASSERT_TRUE(obs_ws_request(client, "StartRecord"));
    auto status = obs_ws_record_status(client);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->output_active);
    EXPECT_EQ(status->output_duration_ms, 2500u);
    EXPECT_EQ(status->output_bytes, 1234u);

    // Requests are numbered r1, r2 and on in send order, keys appear sorted, a request without
    // data has no requestData key, and obs_ws_record_status sends GetRecordStatus.
    EXPECT_EQ(requests_sent(client, server),
              (std::vector<std::string>{
                  R"({"d":{"requestData":{"parameterCategory":"Output","parameterName":"FilenameFormatting",)"
                  R"("parameterValue":"Réunion budget 2025"},"requestId":"r1","requestType":"SetProfileParameter"},"op":6})",
                  R"({"d":{"requestData":{"recordDirectory":"/srv/cours\\2024/2024-05-02/"},"requestId":"r2",)"
                  R"("requestType":"SetRecordDirectory"},"op":6})",
                  R"({"d":{"requestData":{"recordDirectory":"/home/anne/Vidéos/2024-05-02"},"requestId":"r3",)"
                  R"("requestType":"SetRecordDirectory"},"op":6})",
                  R"({"d":{"requestId":"r4","requestType":"StartRecord"},"op":6})",
                  R"({"d":{"requestId":"r5","requestType":"GetRecordStatus"},"op":6})",
              }));
}

TEST(RecordingRequests, UnknownSetRecordDirectoryFallsBackToTheProfileFolder)
{
    // obs-websocket 5.1 answers 204 (unknown request type).
    ScriptedObsServer server(identified(
        password, {Receive{}, Reply{.status = refused_status(204, "Your request type is not valid.")}, Receive{},
                   Reply{}}));
    auto client = connect_to(server);
    // On a 204 refusal of SetRecordDirectory the client sends the same folder as the AdvOut
    // RecFilePath profile parameter, so two requests go out and the call succeeds.
    ASSERT_TRUE(obs_ws_set_record_directory(client, "/srv/séances\\a/2024-05-02"));
    auto sent = requests_sent(client, server);
    ASSERT_EQ(sent.size(), 2u);
    // The same key as basic.ini's RecFilePath, with the same text.
    EXPECT_EQ(sent[1], R"({"d":{"requestData":{"parameterCategory":"AdvOut","parameterName":"RecFilePath",)"
                       R"("parameterValue":"/srv/séances\\a/2024-05-02"},"requestId":"r2","requestType":"SetProfileParameter"},"op":6})");
    // basic_ini_text writes the same folder text to RecFilePath, so both routes hand OBS the same
    // value, backslash kept.
    ProfileSpec spec;
    spec.folder = "/srv/séances\\a/2024-05-02";
    EXPECT_NE(basic_ini_text(spec).find("\nRecFilePath=/srv/séances\\a/2024-05-02\n"), std::string::npos);
}

TEST(RecordingRequests, OtherRefusalsAreReturnedAsTheyCame)
{
    // Only a 204 on SetRecordDirectory leads to the fallback: a 600 refusal there is returned as
    // is, and a 204 on SetProfileParameter is not retried, so exactly three requests go out.
    ScriptedObsServer server(identified(
        password, {Receive{}, Reply{.status = refused_status(600, "Directory not found.")}, Receive{},
                   Reply{.status = refused_status(204, "Your request type is not valid.")}, Receive{},
                   Reply{.status = refused_status(501)}}));
    auto client = connect_to(server);
    auto directory = obs_ws_set_record_directory(client, "/nulle/part");
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), (ObsError{ObsError::Refused{"SetRecordDirectory", 600, "Directory not found."}}));
    auto parameter = obs_ws_set_profile_parameter(client, "Output", "FilenameFormatting", "x");
    ASSERT_FALSE(parameter);
    EXPECT_EQ(parameter.error(),
              (ObsError{ObsError::Refused{"SetProfileParameter", 204, "Your request type is not valid."}}));
    auto stop = obs_ws_stop_record(client);
    ASSERT_FALSE(stop);
    // obs_error_text names the request type and the code of a refusal; a refusal without a comment
    // reads sans précision.
    EXPECT_EQ(obs_error_text(stop.error()), "OBS a refusé « StopRecord » (code 501) : sans précision");
    EXPECT_EQ(requests_sent(client, server).size(), 3u);
}

TEST(RecordingRequests, StopRecordGivesTheAnsweredPathWhenThereIsOne)
{
    struct Case {
        std::optional<json> response;
        std::optional<std::string> path;
    };
    // A path is given only when outputPath is a non-empty string inside an object; an answer
    // without responseData also gives nullopt and still counts as success.
    const Case cases[] = {
        {json{{"outputPath", "/v/séance.mkv"}}, "/v/séance.mkv"},
        {json{{"outputPath", ""}}, std::nullopt},
        {json{{"outputPath", 5}}, std::nullopt},
        {json::array({"/v/a.mkv"}), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedObsServer server(identified(password, {Receive{}, Reply{.response_data = c.response}}));
        auto client = connect_to(server);
        auto path = obs_ws_stop_record(client);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, c.path);
    }
}

TEST(RecordingRequests, WaitStartedActsOnStartedAndStoppedOnly)
{
    struct Case {
        const char* name;
        Script events;
        std::optional<ObsError> expected;
    };
    // States other than STARTED and STOPPED, and events of other types, are read and passed over;
    // STOPPED ends the wait with a protocol error, and STARTING alone runs into the 800 ms limit.
    const Case cases[] = {
        {"starting then started",
         {Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STARTING")}, Send{event_text("InputVolumeMeters", json::object())},
          Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STARTED", "/v/a.mkv")}},
         std::nullopt},
        {"stopped", {Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPED", "/v/a.mkv")}},
         ObsError{ObsError::Protocol{"OBS n'a pas pu démarrer l'enregistrement"}}},
        {"only starting", {Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STARTING")}}, ObsError{ObsError::Timeout{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedObsServer server(identified(password, c.events));
        auto client = connect_to(server);
        auto start = Clock::now();
        auto started = obs_ws_wait_started(client, 800ms);
        auto spent = Clock::now() - start;
        if (c.expected) {
            ASSERT_FALSE(started);
            EXPECT_EQ(started.error(), *c.expected);
        } else {
            EXPECT_TRUE(started) << started.error();
        }
        // A timeout must last at least the limit and end before twice the limit; any other outcome
        // must come from the state event well before the limit.
        if (c.expected && is<ObsError::Timeout>(*c.expected)) {
            EXPECT_GE(spent, 800ms);
            EXPECT_LT(spent, 1600ms);
        } else {
            EXPECT_LT(spent, 500ms); // ends at the state, not at the limit
        }
        EXPECT_TRUE(obs_ws_take_events(client).empty()); // events the wait read are not queued again
    }
}

TEST(RecordingRequests, WaitStoppedNeedsThePathOfTheStoppedState)
{
    struct Case {
        const char* name;
        Script events;
        std::expected<std::string, ObsError> expected;
    };
    // Only STOPPED ends this wait, and it must carry a path; STARTED with its own path is skipped.
    // With no event the wait ends in Timeout after 300 ms, and a dropped connection gives Closed.
    const Case cases[] = {
        {"started is ignored",
         {Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STARTED", "/v/b.mkv")},
          Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPING")},
          Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPED", "/v/a.mkv")}},
         "/v/a.mkv"},
        {"stopped without a path",
         {Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPED")}},
         std::unexpected(ObsError{ObsError::Protocol{"chemin du fichier absent de l'événement d'arrêt"}})},
        {"nothing", {}, std::unexpected(ObsError{ObsError::Timeout{}})},
        {"connection lost", {Drop{}}, std::unexpected(ObsError{ObsError::Closed{}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedObsServer server(identified(password, c.events));
        auto client = connect_to(server);
        EXPECT_EQ(obs_ws_wait_stopped(client, 300ms), c.expected);
    }
}

TEST(RecordingRequests, StoppedStateQueuedDuringTheStopRequestEndsTheWaitAtOnce)
{
    // The server sends the STOPPED event before its reply to StopRecord, so the client reads that
    // event while waiting for the answer and has to queue it.
    ScriptedObsServer server(identified(
        password, {Receive{}, Send{record_state_text("OBS_WEBSOCKET_OUTPUT_STOPPED", "/v/séance.mkv")}, Reply{}}));
    auto client = connect_to(server);
    auto answered = obs_ws_stop_record(client);
    ASSERT_TRUE(answered) << answered.error();
    // The reply has no responseData, so the answered path is empty although the call succeeded.
    EXPECT_FALSE(*answered);
    auto start = Clock::now();
    // The queued event is used first, so even a 10 s limit ends at once.
    auto path = obs_ws_wait_stopped(client, 10s);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, "/v/séance.mkv");
    EXPECT_LT(Clock::now() - start, 500ms); // nothing more is read
}
