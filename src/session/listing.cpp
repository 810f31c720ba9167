#include "session/listing.h"

#include "session/rfc3339.h"
#include "session/video_files.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

enum class Keep { All, Recording };

// The session files one level below the recordings folder, read, in the
// order the file system gives. Every error skips what it concerns.
std::vector<ListedSession> walk_sessions(const fs::path& recordings_dir, Keep keep)
{
    std::vector<ListedSession> found;
    std::error_code error;
    fs::directory_iterator days(recordings_dir, error);
    for (; !error && days != fs::directory_iterator(); days.increment(error)) {
        // Follows links: a linked day folder is searched like the others.
        std::error_code kind_error;
        if (!days->is_directory(kind_error))
            continue;
        std::error_code day_error;
        fs::directory_iterator files(days->path(), day_error);
        for (; !day_error && files != fs::directory_iterator(); files.increment(day_error)) {
            const fs::path& file = files->path();
            if (!file.filename().string().ends_with(SESSION_FILE_ENDING))
                continue;
            std::optional<SessionRecord> record =
                keep == Keep::Recording ? read_recording_session_file(file) : read_session_file(file);
            if (!record)
                continue;
            found.push_back({days->path(), file, std::move(*record)});
        }
    }
    return found;
}

// Newest first. The text order of started_at is wrong around a change of
// UTC offset (02:40+02:00 is older than 02:10+01:00), so the instants are
// compared; texts that do not parse can only be compared with each other,
// and go last so that the order stays a strict weak one.
void sort_newest_first(std::vector<ListedSession>& sessions)
{
    struct Keyed {
        std::optional<UtcInstant> instant;
        ListedSession* session = nullptr;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(sessions.size());
    for (ListedSession& session : sessions)
        keyed.push_back({parse_rfc3339(session.record.started_at), &session});

    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.instant && b.instant)
            return *a.instant > *b.instant;
        if (a.instant || b.instant)
            return a.instant.has_value();
        return a.session->record.started_at > b.session->record.started_at;
    });

    std::vector<ListedSession> sorted;
    sorted.reserve(sessions.size());
    for (Keyed& entry : keyed)
        sorted.push_back(std::move(*entry.session));
    sessions = std::move(sorted);
}

} // namespace

std::vector<ListedSession> list_sessions(const fs::path& recordings_dir, size_t limit)
{
    if (limit == 0)
        return {};
    std::vector<ListedSession> sessions = walk_sessions(recordings_dir, Keep::All);
    sort_newest_first(sessions);
    if (sessions.size() > limit)
        sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(limit), sessions.end());
    return sessions;
}

std::vector<ListedSession> list_recording_sessions(const fs::path& recordings_dir)
{
    std::vector<ListedSession> sessions = walk_sessions(recordings_dir, Keep::Recording);
    sort_newest_first(sessions);
    return sessions;
}

std::vector<InterruptedSession> mark_unfinished_sessions_interrupted(const fs::path& recordings_dir)
{
    return mark_sessions_interrupted(list_recording_sessions(recordings_dir));
}

std::vector<InterruptedSession> mark_sessions_interrupted(std::vector<ListedSession> recording_sessions)
{
    std::vector<InterruptedSession> settled;
    for (ListedSession& entry : recording_sessions) {
        if (entry.record.state != SessionState::Recording)
            continue; // a finished session never goes back to unfinished
        entry.record.state = SessionState::Interrupted;
        // Written back to the file it came from: the name inside may differ
        // from the file's (a renamed file), and writing by name would then
        // replace another session's file and leave this one unsettled.
        if (write_session_file_at(entry.file, entry.record))
            settled.push_back({std::move(entry.record.name), std::move(entry.folder)});
    }
    return settled;
}
