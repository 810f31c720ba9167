/*
 * Checks how settings are written to and read back from config.json in a data folder, with a fresh
 * temporary folder for each test through the ConfigFile fixture. A test builds a Config, usually
 * the defaults with one edit made through changed(), saves it with save_config and reads the raw
 * text back. It then checks the whole text, single key lines picked out by saved_line, or what
 * load_config returns for a hand-written file. A file the loader rejects counts as absent, so
 * loading gives the defaults and leaves the file as it was. A save goes through a config.json.tmp
 * file beside the real one.
 */
#include "settings/config.h"

#include "platform/os_error.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Exact text of a saved default Config: two-space indent, keys in this order, null for unset
// optional values, and no line end after the closing brace. Other tests build their expectations
// from it by replacing text.
const std::string DEFAULT_FILE = R"({
  "recordings_dir": null,
  "quality": "standard",
  "visio": "zoom",
  "marker_hotkey": "Ctrl+Alt+Shift+F9",
  "guest_hotkey": "Ctrl+Alt+Shift+F10",
  "auto_update_obs": true,
  "last_update_check": 0,
  "obs_version": null,
  "custom_obs": null,
  "first_run_done": false,
  "transcrire_apres_enregistrement": false,
  "transcription_model": "precis",
  "vocabulary": "",
  "transcription_asked": false,
  "ui_scale": 1.0,
  "mic_device": null,
  "output_device": null,
  "ask_consent": true,
  "dark_theme": false,
  "auto_summarize": false,
  "auto_record": false,
  "auto_stop": true
})";

// Starts from default_config() and applies one edit, so each expected value shows only what
// differs from the defaults.
Config changed(const std::function<void(Config&)>& change)
{
    Config config = default_config();
    change(config);
    return config;
}

// The text of one key's line in a saved file, without its indent and comma.
std::string saved_line(const std::string& file, const std::string& key)
{
    // Looks for a newline, the two-space indent and the quoted key with its colon, so only a
    // top-level key written on its own line matches.
    size_t start = file.find("\n  \"" + key + "\": ");
    if (start == std::string::npos)
        return "<missing>";
    // Skips the newline and the two indent spaces, so the result starts at the key's opening
    // quote.
    start += 3;
    size_t end = file.find('\n', start);
    // For the last key there is no later newline: end is npos, end - start is larger than what
    // remains, and substr then takes the rest of the text.
    std::string line = file.substr(start, end - start);
    // Drops the comma between entries, so a line such as "quality": "standard", comes back without
    // it.
    if (!line.empty() && line.back() == ',')
        line.pop_back();
    return line;
}

class ConfigFile : public testing::Test {
protected:
    // Declared before data and file because members are initialized in declaration order and both
    // of those are computed from temp.path().
    TempFolder temp;
    // Not created here, so the first save in a test also has to create the folder.
    fs::path data = temp.path() / "Vardelis";
    fs::path file = data / "config.json";

    // A failed save is reported as a non-fatal failure with its error text, and the test still
    // reads whatever is on disk.
    std::string save_and_read(const Config& config)
    {
        auto saved = save_config(config, data);
        EXPECT_TRUE(saved) << saved.error();
        return read_file_text(file);
    }
};

} // namespace

TEST_F(ConfigFile, DefaultsAreWrittenAsTwentyFourLinesWithoutFinalLineEnd)
{
    std::string text = save_and_read(default_config());
    EXPECT_EQ(text, DEFAULT_FILE);
    // The 22 keys take one line each and the two braces one line each, giving 24 lines and so 23
    // newlines when the last line has none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
    // A successful save must not leave the temporary file behind.
    EXPECT_FALSE(fs::exists(data / "config.json.tmp"));
}

// Numbers must fit the field exactly. last_update_check takes only an integer from 0 to
// 18446744073709551615, so -1, -0, 1.5, 1e3 and one more than the maximum all reject the file.
// ui_scale takes any JSON number and rounds it to the nearest float, so 1e39 becomes infinity.
TEST_F(ConfigFile, LoadingIsLenientAsAWholeAndStrictInDetail)
{
    const Config defaults = default_config();
    // Expected result for any file that is accepted, since most cases put "quality": "haute" next
    // to the value under test.
    const Config haute = changed([](Config& c) { c.quality = Quality::Haute; });
    struct Case {
        const char* name;
        std::optional<std::string> text; // none: no file at all
        Config expected;
    };
    // A bad value sits beside "quality": "haute" so that the two outcomes can be told apart.
    // Getting the defaults shows the whole file was rejected, not just the bad key. A wrong type,
    // a duplicate key (even one spelled with an escape), trailing data, a comment, a byte-order
    // mark or invalid UTF-8 each reject the file in this way.
    const Case cases[] = {
        {"missing file", std::nullopt, defaults},
        {"empty", "", defaults},
        {"white space", " \t\r\n ", defaults},
        {"empty object", "{}", defaults},
        {"one key", R"({"quality": "haute"})", haute},
        {"byte-order mark", "\xEF\xBB\xBF{\"quality\": \"haute\"}", defaults},
        {"not an object", R"([{"quality": "haute"}])", defaults},
        {"top-level string", R"("haute")", defaults},
        {"text for a bool", R"({"quality": "haute", "ask_consent": "oui"})", defaults},
        {"number for a bool", R"({"quality": "haute", "auto_stop": 1})", defaults},
        {"object for a bool", R"({"quality": "haute", "dark_theme": {}})", defaults},
        {"null text", R"({"quality": null})", defaults},
        {"number for a choice", R"({"quality": "haute", "visio": 4})", defaults},
        {"unknown choice words", R"({"quality": "Haute", "visio": "teams", "transcription_model": "Rapide"})",
         changed([](Config& c) {
             // A choice word the loader does not know still leaves the file accepted: the field
             // keeps its default, and the word is kept in unknown_word. Matching is
             // case-sensitive, so "Haute" counts as unknown.
             c.quality.unknown_word = "Haute", c.visio.unknown_word = "teams";
             c.transcription_model.unknown_word = "Rapide";
         })},
        {"null vocabulary", R"({"quality": "haute", "vocabulary": null})", defaults},
        {"number for an optional text", R"({"quality": "haute", "mic_device": 5})", defaults},
        {"bool for a path", R"({"quality": "haute", "recordings_dir": true})", defaults},
        {"array for a path", R"({"quality": "haute", "custom_obs": ["/a"]})", defaults},
        {"null optional text", R"({"quality": "haute", "obs_version": null})", haute},
        {"optional text",
         R"({"obs_version": "31.0.2", "quality": "haute"})",
         changed([](Config& c) { c.quality = Quality::Haute, c.obs_version = "31.0.2"; })},
        {"empty path is present",
         R"({"recordings_dir": ""})",
         changed([](Config& c) { c.recordings_dir = fs::path(); })},
        {"path with escapes",
         R"({"recordings_dir": "D:\\Cours\u00e9"})",
         changed([](Config& c) { c.recordings_dir = fs::path("D:\\Cours\xC3\xA9"); })},
        {"same key twice", R"({"quality": "haute", "quality": "haute"})", defaults},
        {"escaped key twice", R"({"quality": "haute", "qu\u0061lity": "haute"})", defaults},
        {"escaped key", R"({"qu\u0061lity": "haute"})", haute},
        {"keys are case-sensitive", R"({"Quality": "haute"})", defaults},
        {"unknown keys with any value",
         R"({"extra": {"a": [1, {"quality": 2}, null]}, "quality": "haute", "extra": [], "n": -1.5e3})",
         haute},
        {"malformed unknown value", R"({"extra": [1,], "quality": "haute"})", defaults},
        {"second value after the object", R"({"quality": "haute"} {})", defaults},
        {"text after the object", R"({"quality": "haute"}x)", defaults},
        {"NUL and text after the object", std::string("{\"quality\": \"haute\"}\0x", 22), defaults},
        {"NUL after the object", std::string("{\"quality\": \"haute\"}\0", 21), defaults},
        {"white space after the object", "{\"quality\": \"haute\"} \r\n\t\n", haute},
        {"trailing comma", R"({"quality": "haute",})", defaults},
        {"comment", "{\"quality\": \"haute\" /* c */}", defaults},
        {"invalid UTF-8 in a text", "{\"quality\": \"haute\", \"vocabulary\": \"\xff\"}", defaults},
        {"last_update_check -1", R"({"quality": "haute", "last_update_check": -1})", defaults},
        {"last_update_check -0", R"({"quality": "haute", "last_update_check": -0})", defaults},
        {"last_update_check 1.5", R"({"quality": "haute", "last_update_check": 1.5})", defaults},
        {"last_update_check 1e3", R"({"quality": "haute", "last_update_check": 1e3})", defaults},
        {"last_update_check 2^64", R"({"quality": "haute", "last_update_check": 18446744073709551616})", defaults},
        {"last_update_check null", R"({"quality": "haute", "last_update_check": null})", defaults},
        {"last_update_check max",
         R"({"last_update_check": 18446744073709551615})",
         changed([](Config& c) { c.last_update_check = std::numeric_limits<uint64_t>::max(); })},
        {"ui_scale integer", R"({"ui_scale": 1})", changed([](Config& c) { c.ui_scale = 1.0f; })},
        {"ui_scale 1.25", R"({"ui_scale": 1.25})", changed([](Config& c) { c.ui_scale = 1.25f; })},
        {"ui_scale nearest float", R"({"ui_scale": 0.85})", changed([](Config& c) { c.ui_scale = 0.85f; })},
        {"ui_scale negative integer", R"({"ui_scale": -2})", changed([](Config& c) { c.ui_scale = -2.0f; })},
        {"ui_scale exponent", R"({"ui_scale": 125E-2})", changed([](Config& c) { c.ui_scale = 1.25f; })},
        {"ui_scale largest float",
         R"({"ui_scale": 3.4028235e38})",
         changed([](Config& c) { c.ui_scale = std::numeric_limits<float>::max(); })},
        {"ui_scale beyond float range",
         R"({"ui_scale": 1e39})",
         changed([](Config& c) { c.ui_scale = std::numeric_limits<float>::infinity(); })},
        {"ui_scale null", R"({"quality": "haute", "ui_scale": null})", defaults},
        {"ui_scale text", R"({"quality": "haute", "ui_scale": "1.0"})", defaults},
    };
    // Clears the previous case's file, so a case with no text really has no file. The folder is
    // made again only when there is text to write.
    for (const Case& c : cases) {
        fs::remove_all(data);
        if (c.text) {
            fs::create_directories(data);
            write_file_text(file, *c.text);
        }
        // The name of the case is the only detail given on a failure, because the two Configs are
        // compared with ==.
        EXPECT_TRUE(load_config(data) == c.expected) << c.name;
        if (c.text) {
            // Loading never repairs or rewrites the file, whether it accepted, partly used or
            // rejected it.
            EXPECT_EQ(read_file_text(file), *c.text) << c.name << ": the file is left untouched";
        }
    }
    // Other JSON values give the defaults too, but as a refusal.
    for (const char* other : {"[]", "\"haute\"", "null", "1"})
        EXPECT_FALSE(deserialize_config(other)) << other;
}

TEST_F(ConfigFile, TextsAreEscapedOnlyWhereJsonNeedsIt)
{
    Config config = default_config();
    config.recordings_dir = fs::path("D:\\Cours");
    config.vocabulary = "L\xC3\xA9" "a \xC2\xAB Qualiopi \xC2\xBB \xE2\x80\x94 \x01\x1f\x7f\"/\\\b\t\n\f\r";
    config.mic_device = "a\xff" "b"; // not UTF-8: replaced rather than making the file unreadable
    std::string text = save_and_read(config);

    // The single backslash in the path is written doubled.
    EXPECT_EQ(saved_line(text, "recordings_dir"), R"("recordings_dir": "D:\\Cours")");
    EXPECT_EQ(saved_line(text, "vocabulary"),
              "\"vocabulary\": \"L\xC3\xA9" "a \xC2\xAB Qualiopi \xC2\xBB \xE2\x80\x94 "
              "\\u0001\\u001f\x7f\\\"/\\\\\\b\\t\\n\\f\\r\"");
    // The invalid byte is written as a replacement sequence, which keeps the file valid JSON.
    EXPECT_EQ(saved_line(text, "mic_device"), "\"mic_device\": \"a\xEF\xBF\xBD" "b\"");

    Config loaded = load_config(data);
    // The escapes read back to the exact original bytes.
    EXPECT_EQ(loaded.vocabulary, config.vocabulary);
    EXPECT_EQ(loaded.recordings_dir, config.recordings_dir);
    // The replacement is kept, so the value read back differs from the one that was saved.
    EXPECT_EQ(loaded.mic_device, std::optional<std::string>("a\xEF\xBF\xBD" "b"));
}

// Each field gets a value different from the one in DEFAULT_FILE, so a field that the writer or
// the reader skips makes the comparison fail.
TEST_F(ConfigFile, EveryFieldSurvivesARoundTrip)
{
    Config config;
    config.recordings_dir = temp.path() / "Cours é";
    config.quality = Quality::Economique;
    config.visio = VisioKind::TeamsNouveau;
    config.marker_hotkey = "Ctrl+F1";
    config.guest_hotkey = "";
    config.auto_update_obs = false;
    // The largest 64-bit value must come back exactly.
    config.last_update_check = std::numeric_limits<uint64_t>::max();
    config.obs_version = "31.0.2";
    config.custom_obs = fs::path("/opt/obs/bin/obs");
    config.first_run_done = true;
    config.transcrire_apres_enregistrement = true;
    config.transcription_model = SpeechModel::Rapide;
    config.vocabulary = "Qualiopi, OPCO";
    config.transcription_asked = true;
    config.ui_scale = 0.85f;
    config.mic_device = "alsa_input.usb";
    // An empty text has to stay distinct from null.
    config.output_device = "";
    config.ask_consent = false;
    config.dark_theme = true;
    config.auto_summarize = true;
    config.auto_record = true;
    config.auto_stop = false;
    // Only the Config read back is compared here, and the saved text is ignored.
    save_and_read(config);
    EXPECT_TRUE(load_config(data) == config);
}

// Keys the loader does not know are read past and not kept, so the next save writes only the known
// keys.
TEST_F(ConfigFile, UnknownKeysDisappearAtTheNextSave)
{
    fs::create_directories(data);
    write_file_text(file, R"({"ancienne_cle": [1, 2], "quality": "haute"})");
    std::string text = save_and_read(load_config(data));
    std::string expected = DEFAULT_FILE;
    // The quoted word "standard" is 10 characters long, quotes included, and is replaced by
    // "haute".
    expected.replace(expected.find("\"standard\""), 10, "\"haute\"");
    EXPECT_EQ(text, expected);
}

TEST_F(ConfigFile, UnknownChoiceWordsReadAsTheDefaultAndAreWrittenBackUntilAChoiceIsPicked)
{
    struct Case {
        const char* key;
        std::string word;                       // not one this version knows
        std::function<bool(const Config&)> is_default;
        std::function<void(Config&)> pick;      // what the window does when the user picks
        const char* picked_word;
    };
    // The unknown words include an empty word, a known word with a capital letter, and a word with
    // a non-ASCII letter and escaped quotes. Each must be written back in the same escaped form in
    // which it was stored.
    const Case cases[] = {
        {"quality", "ultra", [](const Config& c) { return c.quality == Quality::Standard; },
         [](Config& c) { c.quality = Quality::Haute; }, "haute"},
        {"quality", "Haute", [](const Config& c) { return c.quality == Quality::Standard; },
         [](Config& c) { c.quality = Quality::Standard; }, "standard"},
        {"visio", "teams-2030", [](const Config& c) { return c.visio == VisioKind::Zoom; },
         [](Config& c) { c.visio = VisioKind::Webex; }, "webex"},
        {"visio", "", [](const Config& c) { return c.visio == VisioKind::Zoom; },
         [](Config& c) { c.visio = VisioKind::Zoom; }, "zoom"},
        {"transcription_model", "turbo", [](const Config& c) { return c.transcription_model == SpeechModel::Precis; },
         [](Config& c) { c.transcription_model = SpeechModel::Rapide; }, "rapide"},
        {"transcription_model", "Précis \\\"v2\\\"",
         [](const Config& c) { return c.transcription_model == SpeechModel::Precis; },
         [](Config& c) { c.transcription_model = SpeechModel::Precis; }, "precis"},
    };
    for (const Case& c : cases) {
        // The key's line exactly as written to the file. It is also what saved_line must return if
        // the word is written back unchanged.
        const std::string stored = "\"" + std::string(c.key) + "\": \"" + c.word + "\"";
        fs::remove_all(data);
        fs::create_directories(data);
        // dark_theme checks that an unknown word in one key does not stop the other keys from
        // being read.
        write_file_text(file, "{" + stored + ", \"dark_theme\": true}");

        Config config = load_config(data);
        EXPECT_TRUE(c.is_default(config)) << stored;
        EXPECT_TRUE(config.dark_theme) << stored << ": the other keys are read";
        // A different setting changes, so the unknown word has to survive a save it had no part
        // in.
        config.ui_scale = 1.25f; // another setting changes
        std::string text = save_and_read(config);
        EXPECT_EQ(saved_line(text, c.key), stored) << "written back unchanged";
        EXPECT_TRUE(load_config(data) == config) << stored << ": read back the same";

        // The second, fourth and sixth cases pick the value the field already held, yet the stored
        // word is still replaced. Assigning a choice therefore drops the kept word even when the
        // value does not change.
        c.pick(config);
        text = save_and_read(config);
        EXPECT_EQ(saved_line(text, c.key), "\"" + std::string(c.key) + "\": \"" + c.picked_word + "\"")
            << stored << ": the picked choice replaces it";
        EXPECT_TRUE(load_config(data) == config) << stored;
    }
}

// ui_scale is written as the shortest text that reads back as the same float. A whole number gets
// ".0", and large or small values use exponents such as 1e+10 and 1e-07. 0.85f is written as 0.85,
// not as the longer exact decimal of the float.
TEST_F(ConfigFile, UiScaleIsWrittenAsTheShortestFloatText)
{
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1.0"}, {0.85f, "0.85"}, {1.25f, "1.25"}, {1.4f, "1.4"},
        {-2.0f, "-2.0"}, {1e10f, "1e+10"}, {1e-7f, "1e-07"},
    };
    for (auto [value, expected] : cases) {
        std::string text = save_and_read(changed([&](Config& c) { c.ui_scale = value; }));
        EXPECT_EQ(saved_line(text, "ui_scale"), std::string("\"ui_scale\": ") + expected);
        // The text read back must give the very same float, not just a close one.
        EXPECT_EQ(load_config(data).ui_scale, value) << expected;
    }
}

// A NaN or an infinite ui_scale cannot be written as a JSON number. The value from the last save
// is written instead, or 1.0 when there is no file, and every other field is still saved.
TEST_F(ConfigFile, NonFiniteUiScaleKeepsTheLastSavedValue)
{
    const float non_finite[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    for (float value : non_finite) {
        // Nothing saved yet: the default zoom.
        fs::remove_all(data);
        std::string text = save_and_read(changed([&](Config& c) { c.ui_scale = value; }));
        EXPECT_EQ(saved_line(text, "ui_scale"), "\"ui_scale\": 1.0");

        // Saving a finite value first makes it the value that the next save keeps.
        save_and_read(changed([](Config& c) { c.ui_scale = 1.25f; }));
        Config config = changed([&](Config& c) {
            c.ui_scale = value;
            c.dark_theme = true;
        });
        text = save_and_read(config);
        EXPECT_EQ(saved_line(text, "ui_scale"), "\"ui_scale\": 1.25");
        // dark_theme reads back true, so the rest of that save went through.
        EXPECT_TRUE(load_config(data) == changed([](Config& c) {
            c.ui_scale = 1.25f;
            c.dark_theme = true;
        }));
    }
}

// A recordings_dir or custom_obs path that is not valid UTF-8 makes the save fail before anything
// is written.
TEST_F(ConfigFile, PathThatIsNotUtf8FailsAndWritesNothing)
{
    const Config cases[] = {
        changed([](Config& c) { c.recordings_dir = fs::path("/videos/\xff"); }),
        changed([](Config& c) { c.custom_obs = fs::path("/opt/\xc3(/obs"); }),
    };
    for (const Config& config : cases) {
        auto saved = save_config(config, data);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), "path contains invalid UTF-8 characters");
        // The data folder is not even created.
        EXPECT_FALSE(fs::exists(data));
    }
}

TEST_F(ConfigFile, SavingCreatesTheMissingDataFolder)
{
    // Three levels that do not exist yet, all of which the save has to create.
    data = temp.path() / "a" / "b" / "Vardelis";
    auto saved = save_config(default_config(), data);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file_text(data / "config.json"), DEFAULT_FILE);
}

TEST_F(ConfigFile, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    fs::create_directories(data);
    write_file_text(file, "old");
    // A folder in place of the temporary file makes the write itself fail.
    fs::create_directories(data / "config.json.tmp" / "x");

    auto saved = save_config(default_config(), data);
    ASSERT_FALSE(saved);
    // The message names config.json, not the temporary file whose write failed, and ends with the
    // system's text for EISDIR.
    EXPECT_EQ(saved.error(), "\xC3\x89" "criture de " + file.string() + ": " + os_error_text(EISDIR));
    // The earlier contents remain when the save fails.
    EXPECT_EQ(read_file_text(file), "old");
}
