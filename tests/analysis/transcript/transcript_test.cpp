/*
 * Tests how a Transcript is written as SRT, WebVTT, plain text and JSON, along with the time
 * helpers and has_transcript. sample_transcript mixes a zero-length phrase, quotes and a newline
 * in text, padded text, and marker and arrival times equal to a phrase start, so one fixture shows
 * how each renderer treats them.
 */
#include "analysis/transcript/transcript.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

Transcript sample_transcript()
{
    Transcript t;
    t.name = "cours";
    t.model = "ggml-small-q5_1.bin";
    t.duration_ms = 65'000;
    t.markers_ms = {61'000};
    // Arrivals are out of order, and the plain text output still puts 2,000 first.
    t.arrivals_ms = {61'000, 2'000};
    t.segments = {
        {3'000, 5'000, Source::Moi, "Bonjour"},
        {5'000, 5'000, Source::Participants, "Salut « à » \"tous\"\n"},
        {60'500, 62'000, Source::Participants, " avant "},
        {61'000, 64'000, Source::Moi, "Même instant"},
    };
    return t;
}

TEST(FormatTimestamp, HoursMinutesSecondsMilliseconds)
{
    // Hours are not wrapped, and the caller chooses the separator before the milliseconds: a comma
    // for SRT, a dot for WebVTT.
    EXPECT_EQ(format_timestamp(3'723'450, ','), "01:02:03,450");
    EXPECT_EQ(format_timestamp(0, '.'), "00:00:00.000");
    EXPECT_EQ(format_timestamp(360'000'000, ','), "100:00:00,000");
    EXPECT_EQ(format_timestamp(59'999, '.'), "00:00:59.999");
    // format_clock drops milliseconds without rounding, so 3,723,999 gives 01:02:03.
    EXPECT_EQ(format_clock(3'723'999), "01:02:03");
}

TEST(RenderTranscript, SubtitlesAndPlainText)
{
    const Transcript t = sample_transcript();
    // Cue text is trimmed and prefixed with the speaker. The zero-length phrase at 5,000 ends at
    // 5,001, so each cue lasts at least 1 ms.
    EXPECT_EQ(render_srt(t), "1\n00:00:03,000 --> 00:00:05,000\nMoi : Bonjour\n\n"
                             "2\n00:00:05,000 --> 00:00:05,001\nParticipants : Salut « à » \"tous\"\n\n"
                             "3\n00:01:00,500 --> 00:01:02,000\nParticipants : avant\n\n"
                             "4\n00:01:01,000 --> 00:01:04,000\nMoi : Même instant\n\n");
    EXPECT_EQ(render_vtt(t), "WEBVTT\n\n"
                             "00:00:03.000 --> 00:00:05.000\nMoi : Bonjour\n\n"
                             "00:00:05.000 --> 00:00:05.001\nParticipants : Salut « à » \"tous\"\n\n"
                             "00:01:00.500 --> 00:01:02.000\nParticipants : avant\n\n"
                             "00:01:01.000 --> 00:01:04.000\nMoi : Même instant\n\n");
    // Markers before phrases at one millisecond, moments before arrivals.
    EXPECT_EQ(render_transcript_txt(t), "[00:00:02] --- Nouvel intervenant ---\n"
                                        "[00:00:03] Moi : Bonjour\n"
                                        "[00:00:05] Participants : Salut « à » \"tous\"\n"
                                        "[00:01:00] Participants : avant\n"
                                        "[00:01:01] --- Moment important ---\n"
                                        "[00:01:01] --- Nouvel intervenant ---\n"
                                        "[00:01:01] Moi : Même instant\n");

    // With no phrases SRT is empty, while WebVTT still writes its header.
    Transcript empty;
    empty.name = "vide";
    EXPECT_EQ(render_srt(empty), "");
    EXPECT_EQ(render_vtt(empty), "WEBVTT\n\n");
    EXPECT_EQ(render_transcript_txt(empty), "");
}

TEST(RenderTranscript, StructuredJson)
{
    Transcript t = sample_transcript();
    t.segments.resize(2);
    t.arrivals_ms.clear();
    // JSON keeps the text untrimmed with its newline escaped, writes the fixed language and
    // engine, and writes an empty list as [].
    EXPECT_EQ(render_transcript_json(t), R"({
  "name": "cours",
  "language": "fr",
  "engine": "whisper.cpp",
  "model": "ggml-small-q5_1.bin",
  "duration_ms": 65000,
  "markers_ms": [
    61000
  ],
  "arrivals_ms": [],
  "segments": [
    {
      "start_ms": 3000,
      "end_ms": 5000,
      "source": "moi",
      "text": "Bonjour"
    },
    {
      "start_ms": 5000,
      "end_ms": 5000,
      "source": "participants",
      "text": "Salut « à » \"tous\"\n"
    }
  ]
})");

    // Bytes that are not valid UTF-8 become U+FFFD, control characters are escaped, and a duration
    // never set is written as null.
    Transcript unknown;
    unknown.name = "x\xFF";
    unknown.model = "m";
    unknown.segments = {{1, 2, Source::Moi, "\x01 \xC3"}};
    const std::string json = render_transcript_json(unknown);
    EXPECT_NE(json.find("\"name\": \"x\uFFFD\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"duration_ms\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\": \"\\u0001 \uFFFD\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"segments\": [\n    {"), std::string::npos) << json;
}

TEST(HasTranscript, RegularFilesOnly)
{
    TempFolder temp;
    const fs::path video = temp.path() / "cours.mp4";
    EXPECT_FALSE(has_transcript(video));
    // A directory with a transcript's name does not count.
    fs::create_directory(temp.path() / "cours.json");
    EXPECT_FALSE(has_transcript(video));
    // Both <stem>.transcription.json and <stem>.json are accepted, and a path without an extension
    // uses its whole name as the stem.
    write_file_text(temp.path() / "cours.transcription.json", "{}");
    EXPECT_TRUE(has_transcript(video));
    write_file_text(temp.path() / "autre.json", "{}");
    EXPECT_TRUE(has_transcript(temp.path() / "autre.mkv"));
    write_file_text(temp.path() / "sans.json", "{}");
    EXPECT_TRUE(has_transcript(temp.path() / "sans"));
}

} // namespace
