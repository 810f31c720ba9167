#include "app/disk_facts.h"

#include "analysis/summary/markdown.h"
#include "analysis/transcript/transcript.h"
#include "files/file_presence.h"
#include "session/video_files.h"
#include "tools/catalogue.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

ToolsOnDisk read_tools(const fs::path& data_folder)
{
    ToolsOnDisk tools;
    tools.data_folder = data_folder;
    for (const Choice<SpeechModel>& choice : SPEECH_MODEL_CHOICES)
        tools.speech[choice.value] = {transcription_tool_paths(data_folder, choice.value).has_value(),
                                      transcription_tools_bytes_missing(data_folder, choice.value)};
    tools.summary_bytes_missing = summary_engine_bytes_missing(data_folder);
    return tools;
}

VideoOnDisk read_video(const fs::path& video)
{
    VideoOnDisk facts;
    facts.video = video;
    // Looking at the path never opens it: a pipe or a device is not waited on.
    facts.regular_file = is_existing_regular_file(video);
    facts.transcript_exists = has_transcript(video);
    facts.text_formatted = is_formatted_text(video_files(video).transcript_txt);
    return facts;
}

} // namespace

DiskFacts read_disk_facts(const std::optional<fs::path>& data_folder, const std::vector<fs::path>& videos)
{
    DiskFacts facts;
    if (data_folder)
        facts.tools = read_tools(*data_folder);
    for (const fs::path& video : videos)
        facts.videos.push_back(read_video(video));
    return facts;
}

const VideoOnDisk* video_on_disk(std::span<const VideoOnDisk> videos, const fs::path& video)
{
    auto found = std::ranges::find(videos, video, &VideoOnDisk::video);
    return found == videos.end() ? nullptr : &*found;
}

const ToolsOnDisk::SpeechTools* speech_tools_on_disk(const ToolsOnDisk* tools, SpeechModel model)
{
    if (!tools)
        return nullptr;
    auto found = tools->speech.find(model);
    return found == tools->speech.end() ? nullptr : &found->second;
}
