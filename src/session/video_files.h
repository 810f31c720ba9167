// The files a recording leaves beside its video, each named from the video's
// own file name, in one place for the recorder, the transcription, the AI
// formatting and the pages:
//
//     <folder>/<stem>.mkv            the video (any extension, or none)
//     <folder>/<stem>.session.json   what the recording was and how it ended
//     <folder>/<stem>.reperes.csv    the markers as a spreadsheet
//     <folder>/<stem>.json .srt .vtt .txt
//                                    the transcript: structured, subtitles, text
//     <folder>/<stem>.transcription.json
//                                    a structured transcript that nothing here
//                                    writes, taken as one all the same
//     <folder>/<stem>.index.md       the guide to the folder
//     <folder>/<stem>.captures/      the slide images
//     <folder>/<stem>.analyse/       the transcription's working folder
//
//     VideoFiles files = video_files(video);
//     write_file_safely(files.guide, text);
//
// The names keep the video's own bytes, even those that are not UTF-8: a
// name shown inside a document is turned into text there, never here. The
// recorder names its video after the session, so a session's files are its
// video's files before OBS has told the video's path.
//
// Path arithmetic only; nothing here touches the disk. Any thread.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

// The ending of a session file's name, for whoever looks for them in a folder.
inline constexpr std::string_view SESSION_FILE_ENDING = ".session.json";

struct VideoFiles {
    std::filesystem::path video;           // empty when built from a stem
    std::filesystem::path stem;            // the video's file name without its last extension
    std::filesystem::path session;         // <stem>.session.json
    std::filesystem::path markers_csv;     // <stem>.reperes.csv
    std::filesystem::path transcript_json; // <stem>.json
    std::filesystem::path other_transcript_json; // <stem>.transcription.json
    std::filesystem::path subtitles_srt;   // <stem>.srt
    std::filesystem::path subtitles_vtt;   // <stem>.vtt
    std::filesystem::path transcript_txt;  // <stem>.txt, later the formatted Markdown
    std::filesystem::path guide;           // <stem>.index.md
    std::filesystem::path captures;        // <stem>.captures
    std::filesystem::path working;         // <stem>.analyse

    bool operator==(const VideoFiles&) const = default;
};

// The files of a video, from its path; beside it (bare names for a video
// path without a folder).
VideoFiles video_files(const std::filesystem::path& video);

// The files of the video named `stem` in `folder`, whatever its extension
// turns out to be; `video` stays empty.
VideoFiles video_files_of_stem(const std::filesystem::path& folder, const std::string& stem);

// The videos OBS may record under the files' stem, one per format it records
// in: "<stem>.mkv", "<stem>.mp4".
std::array<std::filesystem::path, 2> recorded_videos(const VideoFiles& files);
