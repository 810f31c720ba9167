/*
 * Tests session listing over a root folder of day folders. list_sessions finds the session files
 * one level down, reads them and sorts them newest first, keeping at most the given count.
 * list_recording_sessions keeps only those in the Recording state.
 * mark_unfinished_sessions_interrupted rewrites those as Interrupted and returns the ones it
 * settled, and mark_sessions_interrupted does the same on a listing it is given. The
 * SessionListing fixture gives each test its own TempFolder root and writes records into day
 * folders through write_session_file. A last test reads a video's markers through video_files and
 * marker_times.
 */
#include "session/listing.h"
#include "session/video_files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only a Finished session gets a file name, name plus .mp4; other states leave file at its
// default.
SessionRecord session(const std::string& name, const std::string& started_at,
                      SessionState state = SessionState::Finished)
{
    SessionRecord record;
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = started_at;
    record.state = state;
    if (state == SessionState::Finished)
        record.file = name + ".mp4";
    return record;
}

class SessionListing : public testing::Test {
protected:
    fs::path day(const std::string& name) const { return temp_.path() / name; }

    // Writes the record as the recording worker does, in a day folder.
    void add(const std::string& day_name, const SessionRecord& record)
    {
        // A fatal assertion inside a helper returns only from the helper, so the test goes on
        // after a failed write.
        ASSERT_TRUE(write_session_file(day(day_name), record).has_value());
    }

    const fs::path& dir() const { return temp_.path(); }

    TempFolder temp_;
};

// Keeps the listing's order, so tests compare both membership and order.
std::vector<std::string> names(const std::vector<ListedSession>& sessions)
{
    std::vector<std::string> out;
    for (const ListedSession& entry : sessions)
        out.push_back(entry.record.name);
    return out;
}

std::vector<std::string> names(const std::vector<InterruptedSession>& sessions)
{
    std::vector<std::string> out;
    for (const InterruptedSession& entry : sessions)
        out.push_back(entry.name);
    return out;
}

} // namespace

// An absent path and a plain file both give empty results rather than an error.
TEST_F(SessionListing, MissingFolderGivesNothing)
{
    const fs::path absent = dir() / "absent";
    EXPECT_TRUE(list_sessions(absent, 200).empty());
    EXPECT_TRUE(list_recording_sessions(absent).empty());
    EXPECT_TRUE(mark_unfinished_sessions_interrupted(absent).empty());
    write_file_text(dir() / "file", "");
    EXPECT_TRUE(list_sessions(dir() / "file", 200).empty());
}

TEST_F(SessionListing, FindsSessionFilesOneLevelDownOnly)
{
    // Each of these sessions has a different day, so the newest-first order below is certain:
    // linked, then b, then a.
    add("2025-03-14", session("a", "2025-03-14T09:00:00+01:00"));
    add("2025-03-15", session("b", "2025-03-15T09:00:00+01:00"));
    // A day folder reached through a link is searched like the others.
    TempFolder outside;
    ASSERT_TRUE(write_session_file(outside.path(), session("linked", "2025-03-16T09:00:00+01:00")).has_value());
    fs::create_directory_symlink(outside.path(), day("link"));

    // Not session files, or not where they are looked for.
    const std::string valid = session_file_text(session("ignored", "2025-03-20T09:00:00+01:00"));
    write_file_text(dir() / "top.session.json", valid);
    fs::create_directories(day("2025-03-14") / "deeper");
    write_file_text(day("2025-03-14") / "deeper" / "deep.session.json", valid);
    write_file_text(day("2025-03-14") / "notes.SESSION.JSON", valid);
    write_file_text(day("2025-03-14") / "stale.session.json.tmp", valid);
    write_file_text(day("2025-03-14") / "cours.mp4", "video");
    write_file_text(day("2025-03-14") / "broken.session.json", "{\"name\":");
    // Swaps the first "finished" in the text for "Finished". The state word is case-sensitive, so
    // this file is skipped.
    write_file_text(day("2025-03-14") / "bad-state.session.json",
                    valid.substr(0, valid.find("finished")) + "Finished" +
                        valid.substr(valid.find("finished") + 8));
    fs::create_directories(day("2025-03-14") / "folder.session.json");
    // A link to a session file at the top level is not found, because the top level is not
    // searched.
    fs::create_symlink(day("2025-03-14") / "a.session.json", dir() / "linked-file");

    const auto sessions = list_sessions(dir(), 200);
    EXPECT_EQ(names(sessions), (std::vector<std::string>{"linked", "b", "a"}));
    ASSERT_EQ(sessions.size(), 3u);
    // The folder reported is the link's path, not its target.
    EXPECT_EQ(sessions[0].folder, day("link"));
    EXPECT_EQ(sessions[0].file, day("link") / "linked.session.json");
    EXPECT_EQ(sessions[2].folder, day("2025-03-14"));
    EXPECT_EQ(sessions[2].record, session("a", "2025-03-14T09:00:00+01:00"));

    // The bare suffix is a name like any other.
    write_file_text(day("2025-03-15") / ".session.json", session_file_text(session("bare", "2025-01-01T00:00:00Z")));
    EXPECT_EQ(names(list_sessions(dir(), 200)), (std::vector<std::string>{"linked", "b", "a", "bare"}));
}

TEST_F(SessionListing, SortsNewestFirstAndKeepsTheNewest)
{
    add("2025-03-14", session("09h", "2025-03-14T09:00:00+01:00"));
    add("2025-03-14", session("14h", "2025-03-14T14:00:00+01:00"));
    // The fractional seconds parse, so 11:00:00.5 sorts between 09h and 14h.
    add("2025-03-14", session("11h", "2025-03-14T11:00:00.5+01:00"));
    add("2024-12-31", session("old year", "2024-12-31T23:00:00+01:00"));
    add("2025-01-02", session("new year", "2025-01-02T08:00:00+01:00"));

    EXPECT_EQ(names(list_sessions(dir(), 200)),
              (std::vector<std::string>{"14h", "11h", "09h", "new year", "old year"}));
    // The limit keeps the newest entries after sorting, and 0 gives nothing.
    EXPECT_EQ(names(list_sessions(dir(), 2)), (std::vector<std::string>{"14h", "11h"}));
    EXPECT_TRUE(list_sessions(dir(), 0).empty());
}

TEST_F(SessionListing, SortsByInstantAcrossADaylightSavingChange)
{
    // On 2024-10-27 in Paris 02:40+02:00 (00:40 UTC) came before
    // 02:10+01:00 (01:10 UTC), although its text sorts after it.
    add("2024-10-27", session("first", "2024-10-27T02:40:00+02:00", SessionState::Recording));
    add("2024-10-27", session("second", "2024-10-27T02:10:00+01:00", SessionState::Recording));
    // The same instant written in another zone ties, whatever its text.
    add("2024-10-26", session("utc", "2024-10-27T00:40:00Z"));

    EXPECT_EQ(names(list_recording_sessions(dir())), (std::vector<std::string>{"second", "first"}));
    auto all = names(list_sessions(dir(), 200));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "second");
    // utc and first name the same instant, and their order is not fixed, so only the tail is
    // sorted before comparing.
    std::sort(all.begin() + 1, all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"second", "first", "utc"}));
}

TEST_F(SessionListing, StartTimesThatDoNotParseComeLastInTextOrder)
{
    add("d", session("hier", "hier"));
    add("d", session("demain", "demain"));
    add("d", session("ancien", "2001-01-01T00:00:00Z"));
    add("d", session("longer", "hier soir"));
    add("d", session("recent", "2025-03-14T09:00:00+01:00"));
    add("d", session("empty", ""));

    // All parsed start times come first. The rest follow in descending text order: "hier soir",
    // then "hier", then "demain", then the empty string.
    EXPECT_EQ(names(list_sessions(dir(), 200)),
              (std::vector<std::string>{"recent", "ancien", "longer", "hier", "demain", "empty"}));
}

TEST_F(SessionListing, RecordingListKeepsOnlyRecordingSessions)
{
    SessionRecord done = session("done recording", "2025-03-14T10:00:00+01:00");
    // A warning that contains the quoted word does not make the session count as recording; only
    // the state does.
    done.warnings = {"\"recording\""};
    add("2025-03-14", done);
    add("2025-03-14", session("live", "2025-03-14T09:00:00+01:00", SessionState::Recording));
    add("2025-03-13", session("lost", "2025-03-13T09:00:00+01:00", SessionState::Interrupted));
    // The state word spelt with escapes is still "recording".
    std::string escaped = session_file_text(session("escaped", "2025-03-12T09:00:00+01:00", SessionState::Recording));
    // 11 is the length of the quoted word, quotes included.
    escaped.replace(escaped.find("\"recording\""), 11, "\"rec\\u006frding\"");
    fs::create_directories(day("2025-03-12"));
    write_file_text(day("2025-03-12") / "escaped.session.json", escaped);

    const auto recording = list_recording_sessions(dir());
    // Newest first, with live (03-14) before escaped (03-12). The Finished and Interrupted
    // sessions are left out.
    ASSERT_EQ(names(recording), (std::vector<std::string>{"live", "escaped"}));
    EXPECT_EQ(recording[0].folder, day("2025-03-14"));
    EXPECT_EQ(recording[1].record.state, SessionState::Recording);
}

TEST_F(SessionListing, RecoveryMarksRecordingSessionsInterruptedOnly)
{
    SessionRecord older = session("older", "2025-03-13T09:00:00+01:00", SessionState::Recording);
    // The warnings and the markers, stored out of time order, must come back unchanged apart from
    // the state.
    older.warnings = {"La réunion Zoom n'est pas ouverte."};
    older.markers = {{1500, MarkerKind::Guest}, {700, MarkerKind::Moment}};
    add("2025-03-13", older);
    add("2025-03-14", session("newer", "2025-03-14T09:00:00+01:00", SessionState::Recording));
    add("2025-03-14", session("done", "2025-03-14T08:00:00+01:00"));
    add("2025-03-12", session("lost", "2025-03-12T08:00:00+01:00", SessionState::Interrupted));
    const std::string done_before = read_file_text(day("2025-03-14") / "done.session.json");
    const std::string lost_before = read_file_text(day("2025-03-12") / "lost.session.json");

    const auto settled = mark_unfinished_sessions_interrupted(dir());
    // The settled sessions are returned newest first. Files in other states keep their exact
    // bytes, and no temporary file is left behind.
    ASSERT_EQ(names(settled), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(settled[0].folder, day("2025-03-14"));
    EXPECT_EQ(settled[1].folder, day("2025-03-13"));

    SessionRecord expected = older;
    expected.state = SessionState::Interrupted;
    EXPECT_EQ(read_session_file(day("2025-03-13") / "older.session.json"), expected);
    EXPECT_EQ(read_session_file(day("2025-03-14") / "newer.session.json")->state, SessionState::Interrupted);
    EXPECT_EQ(read_file_text(day("2025-03-14") / "done.session.json"), done_before);
    EXPECT_EQ(read_file_text(day("2025-03-12") / "lost.session.json"), lost_before);
    EXPECT_FALSE(fs::exists(day("2025-03-14") / "newer.session.json.tmp"));

    // A second run finds nothing, because the rewritten files no longer say Recording.
    EXPECT_TRUE(mark_unfinished_sessions_interrupted(dir()).empty());
    EXPECT_TRUE(list_recording_sessions(dir()).empty());
}

TEST_F(SessionListing, RecoverySkipsSessionsItCannotRewrite)
{
    add("2025-03-13", session("blocked", "2025-03-13T09:00:00+01:00", SessionState::Recording));
    add("2025-03-14", session("free", "2025-03-14T09:00:00+01:00", SessionState::Recording));
    // A folder where the temporary file goes makes the safe write fail,
    // even for a user whom permissions do not stop.
    fs::create_directories(day("2025-03-13") / "blocked.session.json.tmp" / "inside");
    const std::string blocked_before = read_file_text(day("2025-03-13") / "blocked.session.json");

    // One failed rewrite does not stop the others, and the blocked file stays as it was.
    EXPECT_EQ(names(mark_unfinished_sessions_interrupted(dir())), std::vector<std::string>{"free"});
    EXPECT_EQ(read_file_text(day("2025-03-13") / "blocked.session.json"), blocked_before);

    // Tried again at the next start.
    fs::remove_all(day("2025-03-13") / "blocked.session.json.tmp");
    EXPECT_EQ(names(mark_unfinished_sessions_interrupted(dir())), std::vector<std::string>{"blocked"});
}

TEST_F(SessionListing, RecoveryRewritesTheFileItRead)
{
    // A session file renamed by hand still carries its old name inside;
    // settling it must not replace the file of that name.
    add("2025-03-14", session("cours", "2025-03-14T08:00:00+01:00"));
    const fs::path renamed = day("2025-03-14") / "renamed.session.json";
    write_file_text(renamed, session_file_text(session("cours", "2025-03-14T09:00:00+01:00", SessionState::Recording)));
    SessionRecord escaping = session("../../escaped", "2025-03-14T10:00:00+01:00", SessionState::Recording);
    write_file_text(day("2025-03-14") / "odd.session.json", session_file_text(escaping));
    const std::string cours_before = read_file_text(day("2025-03-14") / "cours.session.json");

    // The file that was read is rewritten, not a path built from the stored name. So
    // cours.session.json is unchanged and "../../escaped" writes nothing outside the root. Sorted
    // by start, the 10:00 session comes before the 09:00 one.
    EXPECT_EQ(names(mark_unfinished_sessions_interrupted(dir())),
              (std::vector<std::string>{"../../escaped", "cours"}));
    EXPECT_EQ(read_file_text(day("2025-03-14") / "cours.session.json"), cours_before);
    EXPECT_EQ(read_session_file(renamed)->state, SessionState::Interrupted);
    EXPECT_EQ(read_session_file(day("2025-03-14") / "odd.session.json")->state, SessionState::Interrupted);
    EXPECT_FALSE(fs::exists(dir().parent_path() / "escaped.session.json"));
}

TEST_F(SessionListing, ReadsTheMarkersOfAVideo)
{
    SessionRecord record = session("cours 1.2", "2025-03-14T09:00:00+01:00");
    record.markers = {{5000, MarkerKind::Moment}, {7000, MarkerKind::Guest}, {3000, MarkerKind::Moment}};
    add("2025-03-14", record);
    const fs::path video = day("2025-03-14") / "cours 1.2.mp4";
    auto markers_of = [](const fs::path& file, MarkerKind kind) {
        // video_files maps the video path to its session file. When no such file exists, the read
        // gives nullopt and the lambda returns an empty list.
        std::optional<SessionRecord> read = read_session_file(video_files(file).session);
        return read ? marker_times(*read, kind) : std::vector<uint64_t>{};
    };

    // Times of one kind come back in stored order, not sorted: 5000 then 3000.
    EXPECT_EQ(markers_of(video, MarkerKind::Moment), (std::vector<uint64_t>{5000, 3000}));
    EXPECT_EQ(markers_of(video, MarkerKind::Guest), std::vector<uint64_t>{7000});
    EXPECT_TRUE(markers_of(day("2025-03-14") / "autre.mp4", MarkerKind::Moment).empty());

    record.markers = {{5000, MarkerKind::Moment}};
    // Writing the same name again replaces the record, so its Guest marker is gone.
    add("2025-03-14", record);
    EXPECT_TRUE(markers_of(video, MarkerKind::Guest).empty());
}

TEST_F(SessionListing, SettlingAListingLeavesOtherStatesAlone)
{
    add("2025-03-14", session("done", "2025-03-14T10:00:00+01:00"));
    add("2025-03-14", session("live", "2025-03-14T09:00:00+01:00", SessionState::Recording));
    const std::string done_before = read_file_text(day("2025-03-14") / "done.session.json");

    // Only the Recording entry of the listing is settled, and the Finished file keeps its exact
    // bytes.
    EXPECT_EQ(names(mark_sessions_interrupted(list_sessions(dir(), 200))), std::vector<std::string>{"live"});
    EXPECT_EQ(read_file_text(day("2025-03-14") / "done.session.json"), done_before);
    EXPECT_EQ(read_session_file(day("2025-03-14") / "live.session.json")->state, SessionState::Interrupted);
}
