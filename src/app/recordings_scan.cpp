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

void start_recordings_scan(RecordingsScan& scan, std::optional<fs::path> recordings_dir, RepaintHandle repaint,
                           bool wake_window)
{
    auto [sender, receiver] = make_channel<RecordingsScanResult>();
    scan.pending.emplace(std::move(receiver));
    scan.thread = WorkerThread::start(
        [sender = std::move(sender), repaint = std::move(repaint), dir = std::move(recordings_dir),
         wake_window]() mutable {
            sender.send(scan_recordings(dir));
            if (wake_window)
                repaint.request_repaint();
        });
}

std::optional<RecordingsScanResult> take_recordings_scan(RecordingsScan& scan)
{
    if (!scan.pending)
        return std::nullopt;
    RecordingsScanResult result;
    switch (scan.pending->poll(result)) {
    case ReceiveStatus::Empty:
        return std::nullopt;
    case ReceiveStatus::Closed:
        scan.pending.reset();
        return std::nullopt;
    case ReceiveStatus::Value:
        break;
    }
    scan.pending.reset();
    scan.listed_once = true;
    return result;
}
