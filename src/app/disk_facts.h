// What the pages show of the disk, read on a helper thread and handed to them
// as plain records: the downloads still missing in the data folder, and, for
// the videos the transcription panel may show, whether each is a file and
// what lies beside it. A page never looks at the disk itself.
//
//     app.facts.disk.request([=] { return read_disk_facts(data_folder, videos); });
//     ...
//     if (const VideoOnDisk* facts = video_on_disk(app.facts.disk.latest()->videos, video))
//         show(facts->transcript_exists);
//
// read_disk_facts runs on any thread; it reads metadata and at most one
// short line per video. When the window asks again is the page facts'
// schedule's business (page_facts.h).
#pragma once

#include "session/kinds.h"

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
    bool regular_file = false;      // is_existing_regular_file: FFmpeg may read only those
    bool transcript_exists = false; // has_transcript
    bool text_formatted = false;    // is_formatted_text of the "txt" file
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
