#include "records/whisper_output.h"

#include "support/record_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WhisperOutput, ReadsSegmentsAndSkipsEverythingElse)
{
    // Shaped like whisper-cli's --output-json file.
    const std::string file = R"({
	"systeminfo": "AVX = 1 | AVX2 = 1",
	"model": {"type": "small", "multilingual": true, "vocab": 51865, "audio": {"ctx": 1500}},
	"params": {"model": "ggml-small-q5_1.bin", "language": "fr", "translate": false},
	"result": {"language": "fr"},
	"transcription": [
		{
			"timestamps": {"from": "00:00:00,000", "to": "00:00:05,000"},
			"offsets": {"from": 0, "to": 5000},
			"text": " Bonjour à tous.",
			"tokens": [{"text": "[_BEG_]", "p": 0.97, "t_dtw": -1, "offsets": {"from": 0, "to": 0}}]
		},
		{"offsets": {"to": 7250, "from": -40}},
		{"offsets": [9000, 9500], "text": "  "}
	]
}
)";
    auto read = read_whisper_json(file);
    ASSERT_TRUE(read) << read.error();
    // Offsets are built as {from, to}, so the reversed keys still give {-40, 7250}.
    const std::vector<WhisperSegment> expected = {
        {{0, 5000}, " Bonjour à tous."},
        {{-40, 7250}, ""},
        {{9000, 9500}, "  "},
    };
    EXPECT_EQ(read->transcription, expected);
}

TEST(WhisperOutput, FilesWithoutSegmentsGiveAnEmptyList)
{
    // With no transcription key the list is empty. Top-level arrays are read positionally: "[]"
    // has no elements and "[[]]" holds an empty transcription.
    for (const char* file : {"{}", R"({"transcription":[]})", "[]", "[[]]", " {\"other\": [1, {\"a\": null}]}\n"}) {
        auto read = read_whisper_json(file);
        ASSERT_TRUE(read) << file << " : " << read.error();
        EXPECT_TRUE(read->transcription.empty()) << file;
    }
}

TEST(WhisperOutput, RefusesMalformedSegments)
{
    struct Case {
        const char* file;
        const char* message;
        int column;
    };
    // The i64 bounds are strict: 9223372036854775808 is one past the largest i64 and is refused.
    // Offsets need both ends. Floats, nulls and repeated keys are refused, and positional forms
    // fail on too few elements.
    const Case cases[] = {
        {R"({"transcription":[{"text":"a"}]})", "missing field `offsets`", 29},
        {R"({"transcription":[{"offsets":{"from":1}}]})", "missing field `to`", 38},
        {R"({"transcription":[{"offsets":{"from":10.5,"to":1}}]})", "invalid type: floating point `10.5`, expected i64",
         41},
        {R"({"transcription":[{"offsets":{"from":9223372036854775808,"to":1}}]})",
         "invalid value: integer `9223372036854775808`, expected i64", 56},
        {R"({"transcription":[{"offsets":{"from":null}}]})", "invalid type: null, expected i64", 41},
        {R"({"transcription":[{"offsets":null}]})", "invalid type: null, expected struct Offsets", 33},
        {R"({"transcription":[{"offsets":[1,2],"text":null}]})", "invalid type: null, expected a string", 46},
        {R"({"transcription":[{"offsets":[1,2],"text":"a","text":"a"}]})", "duplicate field `text`", 52},
        {R"({"transcription":[],"transcription":[]})", "duplicate field `transcription`", 35},
        {R"({"transcription":null})", "invalid type: null, expected a sequence", 21},
        {R"({"transcription":[[]]})", "invalid length 0, expected struct WhisperSegment with 2 elements", 19},
        {R"({"transcription":[[[1]]]})", "invalid length 1, expected struct Offsets with 2 elements", 21},
        {R"({"transcription":[]} x)", "trailing characters", 22},
        {R"({"transcription":[],"x":[1,]})", "expected value", 28},
    };
    for (const Case& c : cases) {
        auto read = read_whisper_json(c.file);
        ASSERT_FALSE(read) << c.file;
        EXPECT_TRUE(is_reading_failure(read.error(), c.message, 1, c.column)) << c.file;
    }
}

TEST(WhisperOutput, ReadsTheSegmentListAndTheTimesAlone)
{
    // The unknown "p" key is skipped, and the positional segment [[3,4]] carries only offsets, so
    // its text is empty. An empty segment array still fails, as shown above.
    auto segments = deserialize_whisper_segment(R"([{"offsets":{"from":1,"to":2},"text":"x","p":[{}]}, [[3,4]]])");
    ASSERT_TRUE(segments) << segments.error();
    EXPECT_EQ(*segments, (std::vector<WhisperSegment>{{{1, 2}, "x"}, {{3, 4}, ""}}));

    // The smallest i64 is accepted as the lower edge.
    auto offsets = deserialize_offsets(R"({"to":-2,"from":-9223372036854775808})");
    ASSERT_TRUE(offsets) << offsets.error();
    EXPECT_EQ(*offsets, (Offsets{INT64_MIN, -2}));

    auto refused = deserialize_offsets("[1]");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_reading_failure(refused.error(), "invalid length 1, expected struct Offsets with 2 elements", 1, 2));
    // This reader expects the list itself, so a single segment map fails at column 0.
    auto not_a_list = deserialize_whisper_segment(R"({"offsets":[1,2]})");
    ASSERT_FALSE(not_a_list);
    EXPECT_TRUE(is_reading_failure(not_a_list.error(), "invalid type: map, expected a sequence", 1, 0));
}

} // namespace
