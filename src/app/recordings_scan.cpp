/*
 * Builds the recordings list's rows. scan_recordings lists at most the limit's number of sessions,
 * and read_row gathers each video's files, transcript state, guide and formatted title.
 * start_recordings_scan hands that work to the LatestResult, with the folder moved into the task.
 */
#include "app/recordings_scan.h"

#include "analysis/summary/markdown.h"
#include "analysis/transcript/transcript.h"
#include "files/file_presence.h"

#include <utility>

namespace fs = std::filesystem;

namespace {

RecordingRow read_row(ListedSession session)
{
    RecordingRow row;
    // A session that names no video keeps files empty and every flag false.
    if (session.record.file) {
        const fs::path video = session.folder / *session.record.file;
        row.files = video_files(video);
        row.transcribed = has_transcript(video);
        // The guide is named after the video, which a renamed session file
        // no longer matches.
        row.guide_present = row.transcribed && is_existing_regular_file(row.files->guide);
        row.formatted_title = formatted_title(row.files->transcript_txt);
    }
    row.session = std::move(session);
    return row;
}

} // namespace

RecordingsScanResult scan_recordings(const std::optional<fs::path>& recordings_dir)
{
    RecordingsScanResult result;
    if (!recordings_dir)
        return result;
    for (ListedSession& session : list_sessions(*recordings_dir, RECORDINGS_SCAN_LIMIT))
        result.recordings.push_back(read_row(std::move(session)));
    return result;
}

void start_recordings_scan(RecordingsScan& scan, std::optional<fs::path> recordings_dir, WakeWindow wake)
{
    scan.request([dir = std::move(recordings_dir)] { return scan_recordings(dir); }, wake);
}
