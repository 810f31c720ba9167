// Session names and the folders recordings are filed in.
//
//   fs::path folder = day_folder(recordings_dir);            // <dir>/2025-03-14
//   fs::create_directories(folder);                          // the caller's job
//   std::string name = unique_session_name(folder, sanitize_file_name(typed));
//
// OBS names the video after the session name and the session file carries it,
// so the name must be a valid file name on every system the recordings may be
// copied to, Windows included. None of these functions creates anything.
// Any thread may call them; they share no state.
#pragma once

#include "platform/file_names.h"
#include "platform/local_time.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// The name a typed text gives as a file name: forbidden and control
// characters become spaces, white space runs become one space, at most 80
// characters (code points) are kept, spaces and dots go from both ends, and
// names Windows reserves for devices (CON, NUL, COM1...) are refused.
// Never empty: a name with nothing usable left gives "formation". Bytes that
// are not UTF-8 are read as U+FFFD, so the result is always valid UTF-8.
//
// Where file names are limited in bytes (`file_name_bytes`, the system's
// limit by default), the name is also cut, at a character boundary, so that
// every file named after the session fits: the session file's temporary
// copy, the markers file and the video, with the longest suffix that
// unique_session_name may add to the name.
std::string sanitize_file_name(std::string_view text,
                               std::optional<std::size_t> file_name_bytes = file_name_max_bytes());

// The most bytes of a cleaned name when file names hold at most
// `file_name_bytes` bytes: that limit less what a session's files add to
// its name.
std::size_t session_name_max_bytes(std::size_t file_name_bytes);

// How many names `unique_session_name` tests before it gives up numbering.
inline constexpr int session_name_max_tries = 1000;

// `name` when no video ("mp4", "mkv") or session file of that name is in
// `folder`, otherwise the first free "name (2)", "name (3)"... A path that
// cannot be examined counts as free. The name itself is the first try; after
// `max_tries` taken names the result is the name followed by the local date
// and time ("name 2025-03-14 09-05-00"), not tested again: the numbers run
// out only in a folder that answers "taken" to every name, or after a
// thousand recordings of one name in a day, which never start in the same
// second.
std::string unique_session_name(const std::filesystem::path& folder, const std::string& name,
                                int max_tries = session_name_max_tries);

// `folder` joined with today's local date as "YYYY-MM-DD", read at each
// call: a recording is filed under the day its start began.
std::filesystem::path day_folder(const std::filesystem::path& folder);
// The same for a local time already read.
std::filesystem::path day_folder_at(const std::filesystem::path& folder, const LocalTime& local);

// The folder sound tests record into: "vardelis-essai" in the system's
// temporary folder. Fails only when the system names no usable temporary
// folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> sound_test_folder();
