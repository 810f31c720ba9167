/*
 * Checks the conversion between whisper-cli's JSON output and lists of TranscriptSegment, in both
 * directions. read_whisper_json takes the file's text and the Source to stamp on every segment. It
 * returns either the segments or an error sentence. render_whisper_json writes segments in a form
 * the reader accepts back, so a round trip must give an equal vector. The tests fix which segments
 * survive, how text is trimmed and repaired, and what an unreadable file reports.
 */
#include "analysis/whisper/whisper_result.h"

#include "support/whisper_json.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadWhisperJson, PhrasesOfAResult)
{
    // Extra top-level keys (systeminfo, result) and the timestamps object are present but must be
    // ignored; only offsets and text feed the segments.
    const std::string file = "{\n\t\"systeminfo\": \"AVX = 1\",\n\t\"result\": {\"language\": \"fr\"},\n"
                             "\t\"transcription\": [\n"
                             "\t\t{\"timestamps\": {\"from\": \"00:00:00,000\"}, \"offsets\": {\"from\": -20, \"to\": 800},"
                             " \"text\": \" Bonjour à tous.\"},\n"
                             "\t\t{\"offsets\": {\"from\": 900, \"to\": 1000}, \"text\": \" \"},\n"
                             "\t\t{\"offsets\": {\"from\": 1000, \"to\": -5}, \"text\": \"\\u00a0on commence\\n\"}\n"
                             "\t]\n}\n";
    auto phrases = read_whisper_json(file, Source::Moi);
    ASSERT_TRUE(phrases) << phrases.error();
    // Three entries give two segments. The start of -20 and the end of -5 both become 0, so
    // negative offsets clamp to zero. The entry whose text is one space is dropped. The leading
    // space, the no-break space and the trailing newline are trimmed from the texts that stay.
    EXPECT_EQ(*phrases, (std::vector<TranscriptSegment>{{0, 800, Source::Moi, "Bonjour à tous."},
                                                        {1000, 0, Source::Moi, "on commence"}}));
}

TEST(ReadWhisperJson, RepairsTextBytesButNotStructure)
{
    // A lone UTF-8 lead byte as a whole segment, then a raw tab and line
    // feed inside a text: whisper-cli writes both as they come.
    const std::string bytes = "{\"transcription\":[{\"offsets\":{\"from\":0,\"to\":10},\"text\":\" \xC3\"},"
                              "{\"offsets\":{\"from\":10,\"to\":20},\"text\":\"caf\xC3\xA9\tau\nlait \xE9t\xE9\"}]}";
    // Invalid UTF-8 is replaced rather than rejected, and the raw tab and line feed inside the
    // string are accepted as they stand.
    auto phrases = read_whisper_json(bytes, Source::Participants);
    ASSERT_TRUE(phrases) << phrases.error();
    ASSERT_EQ(phrases->size(), 2u);
    // The segment made of a space and a lone lead byte keeps one U+FFFD, so trimming removes
    // whitespace only, never the replacement character.
    EXPECT_EQ((*phrases)[0].text, "\uFFFD");
    // The valid two-byte é stays as it is, each lone \xE9 becomes its own U+FFFD, and the tab and
    // newline are kept in the text.
    EXPECT_EQ((*phrases)[1].text, "café\tau\nlait \uFFFDt\uFFFD");
    EXPECT_EQ((*phrases)[1].source, Source::Participants);

    // Structural faults still fail. Each input is paired with a fragment its error must contain
    // after the fixed prefix checked below. Duplicate keys are refused, and an empty input reports
    // EOF just as a truncated one does.
    const std::pair<std::string, std::string> broken[] = {
        {"{\"result\": {}}", "missing field `transcription`"},
        {"{\"transcription\": [], \"transcription\": []}", "duplicate field `transcription`"},
        {"{\"transcription\": [{\"offsets\": {\"from\": 0}}]}", "missing field `to`"},
        {"{\"transcription\": [", "EOF"},
        {"", "EOF"},
    };
    for (const auto& [text, reason] : broken) {
        auto read = read_whisper_json(text, Source::Moi);
        ASSERT_FALSE(read) << text;
        EXPECT_TRUE(read.error().starts_with("Résultat de la transcription illisible : ")) << read.error();
        EXPECT_NE(read.error().find(reason), std::string::npos) << read.error();
    }
}

TEST(RenderWhisperJson, ReadsBackAsTheSamePhrases)
{
    const std::vector<TranscriptSegment> phrases = {
        {0, 800, Source::Moi, "Bonjour « à » tous\\ \"vous\""},
        {600'000, 612'340, Source::Moi, "deuxième partie"},
    };
    const std::string file = render_whisper_json(phrases);
    // The writer emits compact JSON with offsets before text, so this exact prefix can be matched.
    EXPECT_TRUE(file.starts_with("{\"transcription\":[{\"offsets\":{\"from\":0,\"to\":800},\"text\":")) << file;
    EXPECT_EQ(read_whisper_json(file, Source::Moi).value(), phrases);
    // An empty list renders to a file that reads back as an empty list, not as an error.
    EXPECT_EQ(read_whisper_json(render_whisper_json({}), Source::Moi).value(), std::vector<TranscriptSegment>{});
    // Bytes that are not UTF-8 do not stop the writing.
    EXPECT_EQ(read_whisper_json(render_whisper_json({{1, 2, Source::Moi, "a\xFF"}}), Source::Moi).value()[0].text,
              "a\uFFFD");
}

} // namespace
