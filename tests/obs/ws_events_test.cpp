/*
 * Checks parse_obs_event, which maps an obs-websocket event message to an ObsEvent variant:
 * InputVolumeMeters with a decibel level per input, RecordStateChanged with an output state and an
 * optional path, or Other. The event type must match exactly, while malformed pieces inside a
 * known event turn into defaults instead of errors. Cases run in loops with SCOPED_TRACE or a
 * streamed dump, so a failure names its input.
 */
#include "obs/ws_events.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Wraps an inputs value in the eventType and eventData fields that parse_obs_event reads for a
// meter event.
json meters(json inputs)
{
    return {{"eventType", "InputVolumeMeters"}, {"eventData", {{"inputs", std::move(inputs)}}}};
}

} // namespace

TEST(ParseObsEvent, LevelIsTheLoudestChannelPeakInDecibels)
{
    struct Case {
        const char* name;
        json levels;
        float level_db;
    };
    // For each channel array only the second number counts as its peak; the level is 20*log10 of
    // the largest peak, floored at -120 dB. In the first case the peaks are 0.5 and 0.25, so
    // 20*log10(0.5) gives about -6.0206; a peak of 0.1 gives -20 and a peak of 10 gives +20.
    const Case cases[] = {
        {"second number of each channel", json::parse("[[0.1,0.5,0.6],[0.2,0.25,0.3]]"), -6.0206f},
        {"empty list", json::array(), -120.0f},
        {"missing levels", json(), -120.0f},
        {"silence is floored", json::parse("[[0,0,0]]"), -120.0f},
        {"channel with one number skipped", json::parse("[[0.3]]"), -120.0f},
        {"negative peak never counts", json::parse("[[0,-0.5]]"), -120.0f},
        {"integer peak", json::parse("[[0,1,0]]"), 0.0f},
        {"non-number and non-array channels skipped", json::parse(R"([["a","b"],7,[0,"x"],[0,0.1]])"), -20.0f},
        {"peaks above one are positive", json::parse("[[0,10]]"), 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json entry = {{"inputName", "Micro"}};
        // A null levels value in a case means leaving inputLevelsMul out of the entry.
        if (!c.levels.is_null())
            entry["inputLevelsMul"] = c.levels;
        ObsEvent event = parse_obs_event(meters(json::array({entry})));
        const auto* parsed = std::get_if<ObsEvent::InputVolumeMeters>(&event.value);
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(parsed->inputs.size(), 1u);
        EXPECT_EQ(parsed->inputs[0].input_name, "Micro");
        EXPECT_NEAR(parsed->inputs[0].level_db, c.level_db, 0.001f);
    }
}

TEST(ParseObsEvent, MeterEntriesKeepTheirOrderAndMalformedOnesGiveDefaults)
{
    json inputs = json::parse(R"([{"inputName":"Audio du bureau","inputLevelsMul":[[0,1,0]]},
                                  42,
                                  {"inputName":7,"inputLevelsMul":[[0,0.1,0]]}])");
    ObsEvent event = parse_obs_event(meters(inputs));
    // A non-object entry and a non-string name still yield an entry, with an empty name and, for
    // 42, the -120 floor, so positions keep matching the inputs list.
    ObsEvent expected{ObsEvent::InputVolumeMeters{{{"Audio du bureau", 0.0f}, {"", -120.0f}, {"", -20.0f}}}};
    EXPECT_EQ(event, expected);

    EXPECT_EQ(parse_obs_event(meters(json::array())), ObsEvent{ObsEvent::InputVolumeMeters{}});
    // A missing inputs list or a missing eventData gives an empty meter list, not Other.
    EXPECT_EQ(parse_obs_event(json{{"eventType", "InputVolumeMeters"}}), ObsEvent{ObsEvent::InputVolumeMeters{}});
}

TEST(ParseObsEvent, RecordStateChangedReadsStateAndPath)
{
    struct Case {
        json event_data;
        ObsEvent::RecordStateChanged expected;
    };
    // outputState must match one of the six names exactly; other letter case, a trailing space or
    // a number give Other. outputPath is kept only when it is a non-empty string, and a non-object
    // eventData still gives a RecordStateChanged carrying Other.
    const Case cases[] = {
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTING"}}, {OutputState::Starting, {}}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}, {"outputPath", ""}}, {OutputState::Started, {}}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPING"}}, {OutputState::Stopping, {}}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}, {"outputPath", "/v/a.mkv"}},
         {OutputState::Stopped, "/v/a.mkv"}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}}, {OutputState::Paused, {}}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_RESUMED"}, {"outputPath", nullptr}}, {OutputState::Resumed, {}}},
        {{{"outputState", "obs_websocket_output_started"}}, {OutputState::Other, {}}},
        {{{"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED "}}, {OutputState::Other, {}}},
        {{{"outputState", 2}, {"outputPath", 3}}, {OutputState::Other, {}}},
        {json::array(), {OutputState::Other, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event_data.dump());
        ObsEvent event = parse_obs_event({{"eventType", "RecordStateChanged"}, {"eventData", c.event_data}});
        EXPECT_EQ(event, ObsEvent{c.expected});
    }
}

TEST(ParseObsEvent, AnythingElseIsOther)
{
    // Non-object messages, a missing or non-string eventType, a type in other letter case and
    // event types without their own variant all give Other.
    const json cases[] = {
        json(),
        json::array({1}),
        json{{"eventData", json::object()}},
        json{{"eventType", 5}},
        json{{"eventType", "inputvolumemeters"}, {"eventData", {{"inputs", json::array()}}}},
        json{{"eventType", "ExitStarted"}},
    };
    for (const auto& data : cases)
        EXPECT_EQ(parse_obs_event(data), ObsEvent{ObsEvent::Other{}}) << data.dump();
}
