#include "app/recordings_scan.h"

#include "analysis/summary/markdown.h"
#include "session/video_files.h"

#include <utility>

namespace fs = std::filesystem;

RecordingsScanResult scan_recordings(const std::optional<fs::path>& recordings_dir)
{
    RecordingsScanResult result;
    if (!recordings_dir)
        return result;
    result.recordings = list_sessions(*recordings_dir, RECORDINGS_SCAN_LIMIT);
    for (const ListedSession& entry : result.recordings) {
        if (!entry.record.file)
            continue;
        const fs::path video = entry.folder / *entry.record.file;
        if (std::optional<std::string> title = formatted_title(video_files(video).transcript_txt))
            result.summary_titles.emplace(video, std::move(*title));
    }
    return result;
}

void start_recordings_scan(RecordingsScan& scan, std::optional<fs::path> recordings_dir, WakeWindow wake)
{
    scan.request([dir = std::move(recordings_dir)] { return scan_recordings(dir); }, wake);
}
