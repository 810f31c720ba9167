/*
 * Tests the session record. session_file_text and parse_session_record turn a SessionRecord into
 * the indented JSON of a .session.json file and back. write_session_file and read_session_file put
 * that text on disk in a day folder. build_markers_csv and write_markers_file list the markers in
 * a CSV sheet beside the video. The helpers in the unnamed namespace build compact JSON texts, so
 * each refusal case changes a single member of an otherwise valid record.
 */
#include "session/session.h"

#include "session/video_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A record with every field set and one marker at 3723456 ms, which the CSV tests show as
// 01:02:03.
SessionRecord finished_record()
{
    SessionRecord record;
    record.name = "Réunion d'équipe";
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = "2025-03-14T09:05:00.250+01:00";
    record.state = SessionState::Finished;
    record.file = "Réunion d'équipe.mp4";
    record.markers = {{3723456, MarkerKind::Guest}};
    return record;
}

// A compact session file of the given members.
std::string session_text(const std::vector<std::string>& members)
{
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i)
        text += (i == 0 ? "" : ",") + members[i];
    return text + "}";
}

// Members of a record that parses. file and markers are left out on purpose, since the reader
// allows them to be absent.
std::vector<std::string> valid_members()
{
    return {R"("name":"cours")", R"("quality":"haute")", R"("visio":"autre")",
            R"("started_at":"2025-03-14T09:05:00+01:00")", R"("state":"recording")", R"("warnings":[])"};
}

// The members with `member` in place of the one of the same key (added when
// none has it; a bare key removes it).
std::vector<std::string> with(std::vector<std::string> members, const std::string& member)
{
    // The key is everything before the first colon, quotes included, so a bare "name" with no
    // colon is its own key and removes that member.
    const std::string key = member.substr(0, member.find(':'));
    auto found = std::find_if(members.begin(), members.end(),
                              [&](const std::string& m) { return m.substr(0, m.find(':')) == key; });
    if (found == members.end())
        members.push_back(member);
    else if (member == key)
        members.erase(found);
    else
        *found = member;
    return members;
}

} // namespace

// Members are written in one fixed order with two-space indents and no final newline; an absent
// file becomes null and an empty list becomes [].
TEST(SessionFile, WritesTheExactText)
{
    EXPECT_EQ(session_file_text(finished_record()),
              "{\n"
              "  \"name\": \"Réunion d'équipe\",\n"
              "  \"quality\": \"standard\",\n"
              "  \"visio\": \"zoom\",\n"
              "  \"started_at\": \"2025-03-14T09:05:00.250+01:00\",\n"
              "  \"state\": \"finished\",\n"
              "  \"file\": \"Réunion d'équipe.mp4\",\n"
              "  \"warnings\": [],\n"
              "  \"markers\": [\n"
              "    {\n"
              "      \"at_ms\": 3723456,\n"
              "      \"kind\": \"guest\"\n"
              "    }\n"
              "  ]\n"
              "}");

    // The state is left at its default here, and the text shows that this default is recording.
    SessionRecord recording;
    recording.name = "cours";
    recording.quality = "economique";
    recording.visio = "teams-nouveau";
    recording.started_at = "2025-03-14T09:05:00+01:00";
    recording.warnings = {"Il a dit \"stop\" \\ fin", "a\tb\x01" "c\x1f\x7f"};
    EXPECT_EQ(session_file_text(recording),
              "{\n"
              "  \"name\": \"cours\",\n"
              "  \"quality\": \"economique\",\n"
              "  \"visio\": \"teams-nouveau\",\n"
              "  \"started_at\": \"2025-03-14T09:05:00+01:00\",\n"
              "  \"state\": \"recording\",\n"
              "  \"file\": null,\n"
              "  \"warnings\": [\n"
              "    \"Il a dit \\\"stop\\\" \\\\ fin\",\n"
              "    \"a\\tb\\u0001c\\u001f\x7f\"\n"
              "  ],\n"
              "  \"markers\": []\n"
              "}");
}

// Invalid bytes turn into U+FFFD when written, so the text still parses and the replacement
// character is what comes back.
TEST(SessionFile, BytesThatAreNotUtf8AreReplacedAndStillReadBack)
{
    SessionRecord record = finished_record();
    record.name = "a\xFF" "b";
    record.warnings = {"\xC3"};
    const std::string text = session_file_text(record);
    auto read = parse_session_record(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "a\uFFFDb");
    EXPECT_EQ(read->warnings, std::vector<std::string>{"\uFFFD"});
}

TEST(SessionFile, WritesAndReadsBackEveryField)
{
    TempFolder temp;
    SessionRecord record = finished_record();
    record.state = SessionState::Interrupted;
    record.warnings = {"La réunion Zoom n'est pas ouverte.", "OBS n'a pas répondu."};
    // The largest u64 must survive the round trip, and markers keep the order given here rather
    // than being sorted by time.
    record.markers = {{0, MarkerKind::Moment}, {18'446'744'073'709'551'615u, MarkerKind::Guest}, {5, MarkerKind::Moment}};
    const fs::path folder = temp.path() / "2025-03-14";

    // The day folder does not exist yet, so this write must create it; the file is named after
    // record.name.
    ASSERT_TRUE(write_session_file(folder, record).has_value());
    const fs::path file = folder / "Réunion d'équipe.session.json";
    EXPECT_EQ(read_file_text(file), session_file_text(record));
    // No .tmp file may remain once the write has returned.
    EXPECT_FALSE(fs::exists(folder / "Réunion d'équipe.session.json.tmp"));
    EXPECT_EQ(read_session_file(file), record);

    // A second write replaces the first file, and a file that is absent must read back as absent.
    record.file.reset();
    record.state = SessionState::Recording;
    ASSERT_TRUE(write_session_file(folder, record).has_value());
    EXPECT_EQ(read_session_file(file), record);
}

TEST(SessionFile, WriteFailureNamesTheFile)
{
    TempFolder temp;
    // A plain file stands where a folder is expected, so the day folder cannot be created.
    write_file_text(temp.path() / "plain", "not a folder");
    const fs::path folder = temp.path() / "plain" / "day";
    auto written = write_session_file(folder, finished_record());
    ASSERT_FALSE(written.has_value());
    // The message starts with the full path of the session file and then carries the system's
    // error number.
    const std::string expected = "Écriture de " + (folder / "Réunion d'équipe.session.json").string() + ": ";
    EXPECT_TRUE(written.error().starts_with(expected)) << written.error();
    EXPECT_NE(written.error().find("(os error "), std::string::npos) << written.error();
}

TEST(SessionFile, ReadsLeniencesTheFormatAllows)
{
    // "file" absent or null, "markers" absent, a marker without kind and
    // with extra keys, unknown keys of any shape repeated, white space around.
    const std::string text =
        " \r\n\t{\"zz\":1,\"zz\":{\"a\":[1,{\"b\":null}]}," + session_text(valid_members()).substr(1) + "\n\n";
    auto read = parse_session_record(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "cours");
    EXPECT_EQ(read->state, SessionState::Recording);
    EXPECT_FALSE(read->file.has_value());
    EXPECT_TRUE(read->markers.empty());

    // A marker without a kind reads as moment and its extra key is ignored; file given as null
    // reads the same as file left out.
    read = parse_session_record(session_text(with(with(valid_members(), R"("file":null)"),
                                                  R"("markers":[{"x":[2],"at_ms":7},{"at_ms":9,"kind":"guest"}])")));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_FALSE(read->file.has_value());
    EXPECT_EQ(read->markers, (std::vector<Marker>{{7, MarkerKind::Moment}, {9, MarkerKind::Guest}}));

    // Text values are taken as they are.
    read = parse_session_record(session_text(with(valid_members(), R"("started_at":"  hier ")")));
    // started_at is not checked as a date: the spaces and the word stay as written.
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->started_at, "  hier ");
}

TEST(SessionFile, RefusesWhatTheFormatForbids)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Absence and null differ: markers and warnings refuse null, while file accepts it as absent.
    const auto v = valid_members();
    // Known keys may appear only once even when the values are equal, the stored words are
    // case-sensitive, and a byte-order mark counts as a stray character before the value.
    const Case cases[] = {
        {session_text(with(v, R"("warnings")")), "missing field `warnings`"},
        {session_text(with(v, R"("name")")), "missing field `name`"},
        {session_text(with(v, R"("state")")), "missing field `state`"},
        {session_text(with(v, R"("markers":null)")), "invalid type: null, expected a sequence"},
        {session_text(with(v, R"("warnings":null)")), "invalid type: null, expected a sequence"},
        {session_text(with(v, R"("warnings":[1])")), "invalid type: integer `1`, expected a string"},
        {session_text(with(v, R"("file":5)")), "invalid type: integer `5`, expected a string"},
        {session_text(with(v, R"("quality":null)")), "invalid type: null, expected a string"},
        // The stored words of the two enumerations.
        {session_text(with(v, R"("state":"Recording")")),
         "unknown variant `Recording`, expected one of `recording`, `finished`, `interrupted`"},
        {session_text(with(v, R"("state":1)")), "invalid type: integer `1`, expected variant identifier"},
        {session_text(with(v, R"("markers":[{"at_ms":1,"kind":"important"}])")),
         "unknown variant `important`, expected `moment` or `guest`"},
        {session_text(with(v, R"("markers":[{"at_ms":1,"kind":null}])")),
         "invalid type: null, expected variant identifier"},
        // Marker times.
        {session_text(with(v, R"("markers":[{"at_ms":-1}])")), "invalid value: integer `-1`, expected u64"},
        {session_text(with(v, R"("markers":[{"at_ms":1.5}])")), "invalid type: floating point `1.5`, expected u64"},
        {session_text(with(v, R"("markers":[{"at_ms":18446744073709551616}])")),
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {session_text(with(v, R"("markers":[{"kind":"guest"}])")), "missing field `at_ms`"},
        {session_text(with(v, R"("markers":[null])")), "invalid type: null, expected struct Marker"},
        // Known keys once only, whatever the values.
        {session_text(with(v, R"("name":"cours","name":"cours")")), "duplicate field `name`"},
        {session_text(with(v, R"("markers":[{"at_ms":1,"at_ms":1}])")), "duplicate field `at_ms`"},
        {session_text(with(v, R"("markers":[{"at_ms":1,"kind":"guest","kind":"guest"}])")), "duplicate field `kind`"},
        // The whole text is one object.
        {"\xEF\xBB\xBF" + session_text(v), "expected value"},
        {session_text(v) + " x", "trailing characters"},
        {session_text(v) + session_text(v), "trailing characters"},
        {R"("cours")", "invalid type: string \"cours\", expected struct SessionRecord"},
        {R"(["cours","haute","autre","2025-03-14T09:05:00+01:00","recording"])",
         "invalid length 5, expected struct SessionRecord with 8 elements"},
        {"", "EOF while parsing a value"},
        {session_text(v).substr(0, 40), "EOF while parsing a string"},
    };
    // The 40-byte cut ends inside the key "visio, just after {"name":"cours","quality":"haute",
    // which is why the message names a string. The at_ms value above the u64 range is read as a
    // floating-point number, which is why its message speaks of floating point.
    for (const Case& c : cases) {
        auto read = parse_session_record(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        // Every message ends with a position, so only its start up to " at line " is compared.
        EXPECT_TRUE(read.error().starts_with(c.message + " at line ")) << c.text << "\n  gave: " << read.error();
    }
}

TEST(SessionFile, ReadingGivesNothingForUnreadableFiles)
{
    TempFolder temp;
    const fs::path file = temp.path() / "cours.session.json";
    // A missing file gives no record rather than an error message.
    EXPECT_FALSE(read_session_file(file).has_value());

    write_file_text(file, session_text(valid_members()));
    EXPECT_TRUE(read_session_file(file).has_value());

    // Bad UTF-8 refuses the file even inside a value that would be skipped.
    write_file_text(file, session_text(with(valid_members(), "\"zz\":\"\xFF\"")));
    EXPECT_FALSE(read_session_file(file).has_value());
    // A lone lead byte after the closing brace also refuses the file.
    write_file_text(file, session_text(valid_members()) + "\xC3");
    EXPECT_FALSE(read_session_file(file).has_value());
    // A leading byte-order mark refuses the file as well.
    write_file_text(file, "\xEF\xBB\xBF" + session_text(valid_members()));
    EXPECT_FALSE(read_session_file(file).has_value());

    fs::remove(file);
    // A folder standing in the file's place cannot be read and gives no record either.
    fs::create_directory(file);
    EXPECT_FALSE(read_session_file(file).has_value());
}

// The words are lowercase and matched exactly: Finished with a capital and the empty string give
// nothing.
TEST(SessionWords, MatchTheStoredWords)
{
    EXPECT_EQ(session_state_word(SessionState::Recording), "recording");
    EXPECT_EQ(session_state_word(SessionState::Finished), "finished");
    EXPECT_EQ(session_state_word(SessionState::Interrupted), "interrupted");
    EXPECT_EQ(session_state_from_word("interrupted"), SessionState::Interrupted);
    EXPECT_EQ(session_state_from_word("Finished"), std::nullopt);
    EXPECT_EQ(marker_kind_word(MarkerKind::Moment), "moment");
    EXPECT_EQ(marker_kind_word(MarkerKind::Guest), "guest");
    EXPECT_EQ(marker_kind_from_word("guest"), MarkerKind::Guest);
    EXPECT_EQ(marker_kind_from_word(""), std::nullopt);
}

TEST(MarkersFile, ListsMarkersByTimeWithCrLf)
{
    SessionRecord record = finished_record();
    // With no markers only the byte-order mark and the header remain: 3 bytes, plus 24 for the
    // header, plus 2 for CRLF, make 29.
    EXPECT_EQ(build_markers_csv(SessionRecord{}), "\xEF\xBB\xBFtype;heure;millisecondes\r\n");
    EXPECT_EQ(build_markers_csv(SessionRecord{}).size(), 29u);

    // The markers are unsorted on purpose, with two of them at the same 5000 ms.
    record.markers = {
        {70'000, MarkerKind::Guest},       {5'000, MarkerKind::Moment},  {360'000'000, MarkerKind::Moment},
        {5'000, MarkerKind::Guest},        {999, MarkerKind::Moment},    {3'723'456, MarkerKind::Moment},
    };
    const std::vector<Marker> before = record.markers;
    // Rows are sorted by time. Milliseconds below a second are dropped from the clock text, so 999
    // shows 00:00:00, and hours do not wrap, so 360000000 ms shows 100:00:00. Moment reads Moment
    // important and Guest reads Nouvel intervenant.
    EXPECT_EQ(build_markers_csv(record), "\xEF\xBB\xBFtype;heure;millisecondes\r\n"
                                         "Moment important;00:00:00;999\r\n"
                                         "Moment important;00:00:05;5000\r\n"
                                         "Nouvel intervenant;00:00:05;5000\r\n"
                                         "Nouvel intervenant;00:01:10;70000\r\n"
                                         "Moment important;01:02:03;3723456\r\n"
                                         "Moment important;100:00:00;360000000\r\n");
    // Sorting works on a copy, so the record's markers keep their order.
    EXPECT_EQ(record.markers, before);
}

TEST(MarkersFile, IsWrittenBesideTheVideo)
{
    TempFolder temp;
    const fs::path video = temp.path() / "2025-03-14" / "cours 1.2.mp4";
    // Only the last extension is replaced, so the 1.2 in the stem stays.
    EXPECT_EQ(video_files(video).markers_csv, temp.path() / "2025-03-14" / "cours 1.2.reperes.csv");
    fs::create_directories(video.parent_path());

    SessionRecord record = finished_record();
    // The older, longer file must be replaced entirely, not just overwritten at its start.
    write_file_text(video_files(video).markers_csv, "older and much longer content than the new one");
    ASSERT_TRUE(write_markers_file(video, record).has_value());
    EXPECT_EQ(read_file_text(video_files(video).markers_csv),
              "\xEF\xBB\xBFtype;heure;millisecondes\r\nNouvel intervenant;01:02:03;3723456\r\n");

    // Unlike write_session_file, this write fails when the folder is missing, and the message
    // names the CSV path derived from x.mp4.
    auto failed = write_markers_file(temp.path() / "absent" / "x.mp4", record);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Écriture de " + (temp.path() / "absent" / "x.reperes.csv").string() + ": "))
        << failed.error();
}
