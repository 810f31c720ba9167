/*
 * Checks scene_collection_json, which turns SceneInputs (monitor, window spec, microphone, output
 * device and canvas size) into the text of an OBS scene collection for one set of capture sources,
 * and app_audio_window_spec, which builds the window spec text. Whole outputs are compared with
 * golden files read from the source tree. Narrower cases parse the text with nlohmann::json and
 * look at single entries of the sources array or at the two audio device entries. The tests pin
 * how absent inputs differ from empty ones, when a monitor id becomes a Linux screen index, and
 * how texts are escaped.
 */
#include "obs/scene_collection.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads an expected output from tests/obs/data under MORVELA_SOURCE_DIR, so the comparisons are
// exact, whitespace and key order included.
std::string golden(const std::string& name)
{
    return read_file_text(fs::path(MORVELA_SOURCE_DIR) / "tests" / "obs" / "data" / name);
}

// Gives the settings of the first source, which the monitor cases below treat as the screen
// capture.
json screen_settings_of(const std::string& collection)
{
    return json::parse(collection)["sources"][0]["settings"];
}

} // namespace

TEST(SceneCollection, LinuxCollectionWithTheMeetingSound)
{
    SceneInputs inputs{
        .monitor_id = "1",
        .window_spec = "Réunion Zoom:zoom:zoom",
        .mic_device = "alsa_input.pci-0000_00_1f.3.analog-stereo",
        .output_device = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
        .base_width = 1366,
        .base_height = 768,
    };
    const std::string text = scene_collection_json(inputs, LINUX_CAPTURE_SOURCES);
    EXPECT_EQ(text, golden("scene_collection_linux_meeting.json"));
    // The one-argument call must give the same text as passing LINUX_CAPTURE_SOURCES, so this
    // check holds only where that is the set the one-argument call uses.
    EXPECT_EQ(scene_collection_json(inputs), text); // what this system writes
}

TEST(SceneCollection, LinuxCollectionWithNothingChosen)
{
    // A default SceneInputs sets no text at all; the bare golden file shows what each source falls
    // back to.
    EXPECT_EQ(scene_collection_json(SceneInputs{}, LINUX_CAPTURE_SOURCES),
              golden("scene_collection_linux_bare.json"));
}

// Linux has no per-application capture, so the meeting track carries the
// computer's sound in every recording; on Windows it needs the meeting window.
TEST(SceneCollection, MeetingTrackWithoutAMeetingWindow)
{
    // Only the output device is set, yet on Linux that alone adds the application-sound source,
    // taking the source count from 2 to 3 and the scene's id_counter from 1 to 2.
    const SceneInputs inputs{.output_device = "speakers.monitor"};
    json on_linux = json::parse(scene_collection_json(inputs, LINUX_CAPTURE_SOURCES));
    ASSERT_EQ(on_linux["sources"].size(), 3u);
    EXPECT_EQ(on_linux["sources"][1]["name"], "Son de l'application");
    EXPECT_EQ(on_linux["sources"][1]["mixers"], 4);
    EXPECT_EQ(on_linux["sources"][1]["settings"], (json{{"device_id", "speakers.monitor"}}));
    EXPECT_EQ(on_linux["sources"][2]["settings"]["id_counter"], 2);

    // The same inputs on Windows add no application-sound source, because no window spec is given,
    // so the scene moves up to index 1.
    json on_windows = json::parse(scene_collection_json(inputs, WINDOWS_CAPTURE_SOURCES));
    ASSERT_EQ(on_windows["sources"].size(), 2u);
    EXPECT_EQ(on_windows["sources"][1]["name"], "Scène");
    EXPECT_EQ(on_windows["sources"][1]["settings"]["id_counter"], 1);
}

TEST(SceneCollection, WindowsCollectionCapturesTheMeetingWindowItself)
{
    SceneInputs inputs{
        .monitor_id = "\\\\?\\DISPLAY#GSM5B09#5&1a2b3c&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
        .window_spec = app_audio_window_spec("Réunion Zoom", "ConfMultiTabContentWndClass", "Zoom.exe"),
        .mic_device = "{0.0.1.00000000}.{4b1c2d3e-aaaa-bbbb-cccc-0123456789ab}",
        .output_device = "{0.0.0.00000000}.{9f8e7d6c-aaaa-bbbb-cccc-0123456789ab}",
        .base_width = 2560,
        .base_height = 1440,
    };
    EXPECT_EQ(scene_collection_json(inputs, WINDOWS_CAPTURE_SOURCES), golden("scene_collection_windows.json"));
}

TEST(SceneCollection, ScreenSettingsFollowTheMonitorId)
{
    struct Case {
        std::optional<std::string> id;
        const ObsCaptureSources* sources;
        json expected;
    };
    // On Windows the id is copied as a monitor_id string, even when empty. On Linux only a plain
    // non-negative decimal becomes a numeric screen, so "12" gives 12, while "-1", "1x", "HDMI-1"
    // and the too large "99999999999" give empty settings.
    const Case cases[] = {
        {std::nullopt, &WINDOWS_CAPTURE_SOURCES, json::object()},
        {"", &WINDOWS_CAPTURE_SOURCES, json{{"monitor_id", ""}}},
        {"0", &LINUX_CAPTURE_SOURCES, json{{"screen", 0}}},
        {"12", &LINUX_CAPTURE_SOURCES, json{{"screen", 12}}},
        // Not an index of OBS's screen list: OBS picks its own default.
        {"", &LINUX_CAPTURE_SOURCES, json::object()},
        {"HDMI-1", &LINUX_CAPTURE_SOURCES, json::object()},
        {"-1", &LINUX_CAPTURE_SOURCES, json::object()},
        {"1x", &LINUX_CAPTURE_SOURCES, json::object()},
        {"99999999999", &LINUX_CAPTURE_SOURCES, json::object()},
    };
    for (const Case& c : cases) {
        SceneInputs inputs;
        inputs.monitor_id = c.id;
        EXPECT_EQ(screen_settings_of(scene_collection_json(inputs, *c.sources)), c.expected)
            << c.id.value_or("<none>");
    }
}

TEST(SceneCollection, PresentButEmptyTextsStayEmpty)
{
    // Empty strings are kept apart from absent values: on Windows an empty window spec still adds
    // the window source, and empty devices are written as an empty device_id.
    SceneInputs inputs{.window_spec = "", .mic_device = "", .output_device = ""};
    json windows = json::parse(scene_collection_json(inputs, WINDOWS_CAPTURE_SOURCES));
    EXPECT_EQ(windows["sources"].size(), 3u);
    EXPECT_EQ(windows["sources"][1]["settings"], (json{{"window", ""}}));
    EXPECT_EQ(windows["AuxAudioDevice1"]["settings"], (json{{"device_id", ""}}));
    EXPECT_EQ(windows["DesktopAudioDevice1"]["settings"], (json{{"device_id", ""}}));

    // The meeting source follows the output device, default included.
    inputs.output_device.reset();
    json on_linux = json::parse(scene_collection_json(inputs, LINUX_CAPTURE_SOURCES));
    EXPECT_EQ(on_linux["sources"][1]["settings"], (json{{"device_id", "default"}}));
}

TEST(SceneCollection, TextsAreEscapedAndFaultyUtf8Replaced)
{
    // The title holds a backslash, quotes and a tab, and the microphone text ends in a lone byte
    // that is not valid UTF-8.
    SceneInputs inputs{.window_spec = app_audio_window_spec("C:\\dossier \"x\"\t", "c", "a.exe"),
                       .mic_device = std::string("caf\xE9")};
    const std::string text = scene_collection_json(inputs, WINDOWS_CAPTURE_SOURCES);
    // The colon after C is first escaped as #3A by app_audio_window_spec, then the JSON writer
    // escapes the backslash, the quotes and the tab.
    EXPECT_NE(text.find(R"("window": "C#3A\\dossier \"x\"\t:c:a.exe")"), std::string::npos);
    // The faulty byte comes out as the UTF-8 replacement character instead of making the text
    // unreadable.
    EXPECT_NE(text.find("\"device_id\": \"caf\xEF\xBF\xBD\""), std::string::npos);
}

TEST(SceneCollection, WindowSpecEscapesHashFirstThenColon)
{
    struct Case {
        std::string title, class_name, exe, expected;
    };
    // In the title and class name # is escaped as #23 before : is escaped as #3A, so a #3A already
    // in a title becomes #233A and cannot be read back as a colon. The three parts are joined with
    // plain colons, and empty parts give "::".
    const Case cases[] = {
        {"a#3A", "b", "c.exe", "a#233A:b:c.exe"},
        {"a:b", "k", "c.exe", "a#3Ab:k:c.exe"},
        {"Réunion Zoom", "ConfMultiTabContentWndClass", "Zoom.exe",
         "Réunion Zoom:ConfMultiTabContentWndClass:Zoom.exe"},
        {"", "", "", "::"},
        {"x", "Cls#1:2", "a:b#.exe", "x:Cls#231#3A2:a:b#.exe"}, // the executable stays as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(app_audio_window_spec(c.title, c.class_name, c.exe), c.expected);
}
