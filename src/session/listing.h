// The recordings the program knows of, found from their session files: the
// program keeps no index of its own, so every call walks the recordings
// folder again.
//
//   for (const ListedSession& entry : list_sessions(recordings_dir, 200))
//       show(entry.folder, entry.record);
//
//   // At start-up: resume the newest session left recording when OBS still
//   // runs, otherwise settle them all.
//   std::vector<ListedSession> left = list_recording_sessions(recordings_dir);
//   if (!left.empty() && !obs_running)
//       settled = mark_sessions_interrupted(std::move(left)); // names and folders to report
//
// Session files are searched exactly one level down, in the day folders
// (links to folders count as folders), under names ending in
// ".session.json" (case counts; a leftover "….session.json.tmp" is not
// one). Files that cannot be read or parsed are skipped without a word;
// nothing here fails, problems only shrink the result.
//
// Listings come newest first, by the instant their started_at names; a
// started_at that is not RFC 3339 text cannot be placed in time, so such
// sessions come after all the others, ordered by their text, greatest first.
// Equal start times keep the order the folders were walked in.
//
// Any thread may call these; they share no state. The listings never see a
// half-written file, since every write of a session file is a rename.
#pragma once

#include "session/session.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ListedSession {
    std::filesystem::path folder; // the day folder that holds the session file
    std::filesystem::path file;   // the session file itself
    SessionRecord record;
};

// One session the start-up recovery rewrote as interrupted.
struct InterruptedSession {
    std::string name;
    std::filesystem::path folder;
};

// Every readable session, newest first, at most `limit` of them.
std::vector<ListedSession> list_sessions(const std::filesystem::path& recordings_dir, size_t limit);

// The sessions still in state recording, newest first: the program stopped
// while OBS was recording them.
std::vector<ListedSession> list_recording_sessions(const std::filesystem::path& recordings_dir);

// The start-up recovery: rewrites every session still in state recording as
// interrupted, in its own file, changing nothing else in it. Returns those
// rewritten, newest first; a session whose file cannot be rewritten is left
// out and stays as it was, to be tried again at the next start.
std::vector<InterruptedSession> mark_unfinished_sessions_interrupted(const std::filesystem::path& recordings_dir);

// The same for a listing already made by list_recording_sessions, so that
// start-up, which lists first to decide between resuming and settling,
// walks the recordings folder once. Entries in another state are left alone.
std::vector<InterruptedSession> mark_sessions_interrupted(std::vector<ListedSession> recording_sessions);
