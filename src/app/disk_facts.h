// What the pages show of the disk, read on a helper thread and handed to them
// as plain records: the downloads still missing in the data folder, and, for
// the videos the transcription panel may show, whether each is a file and
// what lies beside it. A page never looks at the disk itself.
//
//     app.disk_facts.reading.request([=] { return read_disk_facts(data_folder, videos); });
//     ...
//     if (const VideoOnDisk* facts = video_on_disk(app.disk_facts.reading.latest()->videos, video))
//         show(facts->transcript_exists);
//
// read_disk_facts runs on any thread; it reads metadata and at most one
// short line per video. When the window asks again is read_page_facts's
// business (app_steps.h).
#pragma once

#include "session/kinds.h"
#include "sync/latest_result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The transcription tools and the AI engine in one data folder.
struct ToolsOnDisk {
    std::filesystem::path data_folder;
    // Every speech model: its four pieces all present, and the bytes the
    // missing ones would download (0 once ready).
    struct SpeechTools {
        bool ready = false;
        uint64_t bytes_missing = 0;
    };
    std::map<SpeechModel, SpeechTools> speech;
    uint64_t summary_bytes_missing = 0; // llama-completion and the language model
};

// One video as the transcription panel shows it.
struct VideoOnDisk {
    std::filesystem::path video;
    bool regular_file = false;      // a regular file or a link to one; FFmpeg may read only those
    bool transcript_exists = false; // has_transcript
    bool text_formatted = false;    // the "txt" file's first line starts with "# "
};

struct DiskFacts {
    std::optional<ToolsOnDisk> tools; // none without a data folder
    std::vector<VideoOnDisk> videos;  // in the order asked
};

DiskFacts read_disk_facts(const std::optional<std::filesystem::path>& data_folder,
                          const std::vector<std::filesystem::path>& videos);

// The facts read for `video` (compared as written), or none.
const VideoOnDisk* video_on_disk(std::span<const VideoOnDisk> videos, const std::filesystem::path& video);
// The tools read for the speech model; none when not read yet.
const ToolsOnDisk::SpeechTools* speech_tools_on_disk(const ToolsOnDisk* tools, SpeechModel model);

enum class Page : uint8_t; // app_records.h

// The window's reader of those facts and what it last asked for. It asks
// again on events: a job started or ended (App::jobs_generation moved), a
// video chosen (`wanted`), another page shown, the data folder or the videos
// changed, and every 2 seconds, the idle window's own rate.
struct DiskFactsWatch {
    explicit DiskFactsWatch(RepaintHandle repaint) : reading(std::move(repaint)) {}

    LatestResult<DiskFacts> reading;
    bool wanted = true; // asked for by an event that has no value of its own (a video chosen again)
    uint64_t asked_generation = 0;
    std::optional<std::chrono::steady_clock::time_point> asked_at; // on the window's clock
    Page asked_page{};
    std::optional<std::filesystem::path> asked_data_folder;
    std::vector<std::filesystem::path> asked_videos;
};

// How often the facts are read again while nothing happens.
inline constexpr std::chrono::seconds DISK_FACTS_INTERVAL{2};
