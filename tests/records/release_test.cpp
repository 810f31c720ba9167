/*
 * Tests the release record readers, each of which comes in two forms: a slice form over the whole
 * text and a reader form over a ByteSource. read_both_ways runs both forms on one text, checks
 * that they agree and returns the slice result, so every case below also checks the streamed path.
 * The cases cover a full GitHub release answer, the rules for ObsRelease (the tag is required and
 * the assets default to empty), the Asset rules shared by the obs and tools variants, ToolsRelease
 * ignoring the tag, and lists of tools releases. Each failure is checked through
 * is_reading_failure by its message, line and column.
 */
#include "records/release.h"

#include "support/record_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fields go in Asset's order: name, url, size, digest. Size defaults to 0 and digest to nullopt,
// which is what the readers give when those keys are absent or the digest is null.
Asset asset(std::string name, std::string url, uint64_t size = 0, std::optional<std::string> digest = std::nullopt)
{
    return Asset{std::move(name), std::move(url), size, std::move(digest)};
}

// Both forms of a reader must give the same answer; the stream comes in
// pieces of 3 bytes.
template <typename T>
std::expected<T, std::string> read_both_ways(std::expected<T, std::string> (*slice)(std::string_view),
                                             std::expected<T, std::string> (*reader)(const ByteSource&),
                                             const std::string& text)
{
    auto whole = slice(text);
    // With 3-byte pieces, keys, numbers and escapes cross piece borders, so the reader form must
    // carry partial tokens from one piece to the next.
    auto streamed = reader(chunked_source(text, 3));
    // This compares whole std::expected values, so on failure the error texts, positions included,
    // must match too, not just the fact of failing.
    EXPECT_EQ(whole, streamed) << text;
    // Only the slice result is returned; any disagreement with the streamed result has already
    // been recorded as a test failure.
    return whole;
}

std::expected<ObsRelease, std::string> read_obs(const std::string& text)
{
    // T is deduced from the function pointers, so no template argument is written.
    return read_both_ways(deserialize_obs_release_slice, deserialize_obs_release_reader, text);
}

std::expected<ToolsRelease, std::string> read_tools(const std::string& text)
{
    return read_both_ways(deserialize_tools_release_slice, deserialize_tools_release_reader, text);
}

TEST(ReleaseRecords, ReadsAGitHubAnswer)
{
    // The answer holds many keys the records do not keep (url, the author object, uploader,
    // content_type, reactions), and a body with escaped quotes and backslashes. The readers must
    // skip all of them, nested objects included.
    const std::string answer = R"({
  "url": "https://api.github.com/repos/obsproject/obs-studio/releases/1",
  "tag_name": "31.1.2",
  "name": "OBS Studio 31.1.2",
  "draft": false,
  "author": {"login": "RytoEX", "id": 1, "site_admin": false},
  "assets": [
    {
      "url": "https://api.github.com/assets/1",
      "name": "OBS-Studio-31.1.2-Windows-x64.zip",
      "uploader": {"login": "github-actions[bot]"},
      "content_type": "application/zip",
      "size": 180123456,
      "digest": "sha256:0123abcd",
      "browser_download_url": "https://github.com/obsproject/obs-studio/releases/download/31.1.2/OBS-Studio-31.1.2-Windows-x64.zip"
    },
    {"name": "notes.txt", "browser_download_url": "https://example.org/notes.txt", "digest": null},
    {"name": "notes.txt", "browser_download_url": "https://example.org/notes.txt", "digest": null}
  ],
  "body": "Fixes:\n- \"quoted\" \\ things \u00e9",
  "reactions": {"+1": 12, "laugh": 0}
}
)";
    auto release = read_obs(answer);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->tag_name, "31.1.2");
    // The two notes.txt entries have no size and a null digest, so they read as size 0 and
    // nullopt. They stay as two equal entries, which shows that duplicates are kept in order and
    // not merged.
    const std::vector<Asset> expected = {
        asset("OBS-Studio-31.1.2-Windows-x64.zip",
              "https://github.com/obsproject/obs-studio/releases/download/31.1.2/OBS-Studio-31.1.2-Windows-x64.zip",
              180123456, "sha256:0123abcd"),
        asset("notes.txt", "https://example.org/notes.txt"),
        asset("notes.txt", "https://example.org/notes.txt"),
    };
    EXPECT_EQ(release->assets, expected);

    // The same text read as a ToolsRelease gives the same assets, even though that reader does not
    // check the tag.
    auto tools = read_tools(answer);
    ASSERT_TRUE(tools) << tools.error();
    EXPECT_EQ(tools->assets, expected);
}

TEST(ReleaseRecords, ObsReleaseNeedsATagAndDefaultsTheRest)
{
    // When value is set, the case must succeed with that value; otherwise it must fail with the
    // given message at that line and column.
    struct Case {
        std::string input;
        std::optional<ObsRelease> value;
        const char* message = "";
        int line = 0;
        int column = 0;
    };
    const Case cases[] = {
        {R"({"tag_name":"v1"})", ObsRelease{"v1", {}}},
        {R"(["v1"])", ObsRelease{"v1", {}}},
        {R"(["v1",[["a","u",5,null]]])", ObsRelease{"v1", {asset("a", "u", 5)}}},
        {R"({"tag_name":"v1","assets":[{"name":"a","browser_download_url":"u","size":18446744073709551615}]})",
         ObsRelease{"v1", {asset("a", "u", 18446744073709551615u)}}},
        {R"({"assets":[]})", std::nullopt, "missing field `tag_name`", 1, 12},
        {R"({"tag_name":"v1","tag_name":"v1"})", std::nullopt, "duplicate field `tag_name`", 1, 27},
        {R"({"tag_name":"v1","assets":null})", std::nullopt, "invalid type: null, expected a sequence", 1, 30},
        {R"({"tag_name":"v1","assets":[null]})", std::nullopt, "invalid type: null, expected struct Asset", 1, 31},
        {R"({"tag_name":"v1","assets":[true]})", std::nullopt, "invalid type: boolean `true`, expected struct Asset",
         1, 31},
        {R"({"tag_name":"v1","assets":[{"name":"a"}]})", std::nullopt, "missing field `browser_download_url`", 1, 38},
        {R"({"tag_name":"v1","assets":[{"size":1}]})", std::nullopt, "missing field `name`", 1, 36},
        {R"(["v1",[["a","u"]]])", std::nullopt, "invalid length 3, expected struct Asset with 4 elements", 1, 15},
        {R"(["v1",[["a","u",5]]])", std::nullopt, "invalid length 3, expected struct Asset with 4 elements", 1, 17},
        {R"(["v1",[],"x"])", std::nullopt, "trailing characters", 1, 10},
        {R"([])", std::nullopt, "invalid length 0, expected struct Release with 2 elements", 1, 1},
        {R"("v1")", std::nullopt, "invalid type: string \"v1\", expected struct Release", 1, 4},
        {R"({"tag_name":"v1"} {"tag_name":"v2"})", std::nullopt, "trailing characters", 1, 19},
        {"{\"tag_name\":\"v1\",\n \"assets\": [\n  {\"name\": \"a\", \"name\": \"a\"}\n ]\n}", std::nullopt,
         "duplicate field `name`", 3, 22},
    };
    for (const Case& c : cases) {
        auto read = read_obs(c.input);
        if (c.value) {
            // ASSERT stops the test at the first case with the wrong outcome, so error() is never
            // read from a success.
            ASSERT_TRUE(read) << c.input << " : " << read.error();
            EXPECT_EQ(*read, *c.value) << c.input;
        } else {
            ASSERT_FALSE(read) << c.input;
            EXPECT_TRUE(is_reading_failure(read.error(), c.message, c.line, c.column)) << c.input;
        }
    }
}

// The obs and tools asset list readers must follow identical rules, so every case runs through
// both pairs.
TEST(ReleaseRecords, AssetFieldsFollowTheirRules)
{
    // Every input fits on one line, so only the column is stored and the line is always passed as
    // 1.
    struct Case {
        std::string input;
        std::optional<std::vector<Asset>> value;
        const char* message = "";
        int column = 0;
    };
    // Unknown keys are skipped even when repeated ("x" twice), while a repeated name fails. Size
    // takes only a non-negative integer: 1.0 and 1e3 fail, and the latter is reported as 1000.0.
    // Only digest accepts null. The top level must be a list, and a map is reported at column 0.
    const Case cases[] = {
        {R"([{"name":"a","browser_download_url":"u"}])", std::vector{asset("a", "u")}},
        {R"([{"name":"a","browser_download_url":"u","digest":null,"size":0}])", std::vector{asset("a", "u")}},
        {R"([{"browser_download_url":"u","name":"a","digest":"sha256:ff","x":1,"x":[{}]}])",
         std::vector{asset("a", "u", 0, "sha256:ff")}},
        {R"([["a","u",7,null],["b","v",8,"d"]])", std::vector{asset("a", "u", 7), asset("b", "v", 8, "d")}},
        {R"([])", std::vector<Asset>{}},
        {R"([{}])", std::nullopt, "missing field `name`", 2},
        {R"([{"size":-1,"name":"a","browser_download_url":"u"}])", std::nullopt,
         "invalid value: integer `-1`, expected u64", 11},
        {R"([{"size":1.0}])", std::nullopt, "invalid type: floating point `1.0`, expected u64", 12},
        {R"([{"size":1e3}])", std::nullopt, "invalid type: floating point `1000.0`, expected u64", 12},
        {R"([{"size":"12"}])", std::nullopt, "invalid type: string \"12\", expected u64", 13},
        {R"([{"size":null}])", std::nullopt, "invalid type: null, expected u64", 13},
        {R"([{"name":null}])", std::nullopt, "invalid type: null, expected a string", 13},
        {R"([{"name":"a","name":"a"}])", std::nullopt, "duplicate field `name`", 19},
        {R"([{"digest":5}])", std::nullopt, "invalid type: integer `5`, expected a string", 12},
        {R"([{"x":{"deep":[1,2,{"a":[}]}}])", std::nullopt, "expected value", 26},
        {R"({"name":"a"})", std::nullopt, "invalid type: map, expected a sequence", 0},
        {R"([{"name":"a","browser_download_url":"u"},])", std::nullopt, "trailing comma", 42},
    };
    for (const Case& c : cases) {
        // One initializer list holds both pairs, so the obs and tools readers must have identical
        // pointer types; read_both_ways deduces T as std::vector<Asset>.
        for (auto [slice, reader] : {std::pair{&deserialize_asset_obs_slice, &deserialize_asset_obs_reader},
                                     std::pair{&deserialize_asset_tools_slice, &deserialize_asset_tools_reader}}) {
            auto read = read_both_ways(slice, reader, c.input);
            if (c.value) {
                ASSERT_TRUE(read) << c.input << " : " << read.error();
                EXPECT_EQ(*read, *c.value) << c.input;
            } else {
                ASSERT_FALSE(read) << c.input;
                EXPECT_TRUE(is_reading_failure(read.error(), c.message, 1, c.column)) << c.input;
            }
        }
    }
}

// Every input succeeds: a missing assets key, a tag of any type or repeated, and even an empty
// array, which ObsRelease refuses with invalid length 0.
TEST(ReleaseRecords, ToolsReleaseSkipsTheTagAndAllowsNoAssets)
{
    for (const char* input : {R"({"assets":[]})", R"({})", R"({"tag_name":5,"tag_name":{"a":[]}})", R"([])"}) {
        auto read = read_tools(input);
        ASSERT_TRUE(read) << input << " : " << read.error();
        EXPECT_TRUE(read->assets.empty()) << input;
    }
    // In array form a ToolsRelease reads only the asset list, so a second element fails as
    // trailing characters at column 5, the 1.
    auto read = read_tools(R"([[],1])");
    ASSERT_FALSE(read);
    EXPECT_TRUE(is_reading_failure(read.error(), "trailing characters", 1, 5));
}

TEST(ReleaseRecords, ReadsWhisperReleaseLists)
{
    // The text ends with a space after the list, which is accepted. The second release has no
    // assets key and reads as an empty list.
    auto list = read_both_ways(deserialize_tools_release_list_slice, deserialize_tools_release_list_reader,
                               R"([{"tag_name":"v1.8.0","assets":[{"name":"whisper-bin-x64.zip",)"
                               R"("browser_download_url":"u","size":3}]},{"tag_name":"v1.7.6"}] )");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].assets, std::vector{asset("whisper-bin-x64.zip", "u", 3)});
    EXPECT_TRUE((*list)[1].assets.empty());

    struct Case {
        const char* input;
        const char* message;
        int column;
    };
    // The top must be a list, a second value after it is trailing, and each element must be a
    // release, so the integer 5 fails at column 6.
    const Case failures[] = {
        {R"({"assets":[]})", "invalid type: map, expected a sequence", 0},
        {R"(null)", "invalid type: null, expected a sequence", 4},
        {R"([{}] [])", "trailing characters", 6},
        {R"([{}, 5])", "invalid type: integer `5`, expected struct Release", 6},
    };
    for (const Case& c : failures) {
        auto read = read_both_ways(deserialize_tools_release_list_slice, deserialize_tools_release_list_reader,
                                   c.input);
        ASSERT_FALSE(read) << c.input;
        EXPECT_TRUE(is_reading_failure(read.error(), c.message, 1, c.column)) << c.input;
    }
}

} // namespace
