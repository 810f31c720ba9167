// The Markdown guide "<stem>.index.md" written beside a transcribed video:
// facts about the recording, links to the video and the transcript files,
// how to read the transcript, the markers noted during the recording with
// the phrase spoken closest to each, and the table of slide images.
//
//     write_file_safely(video_files(video).guide, render_folder_guide(input));
//
// The AI formatting later adds its summary block to this file; the guide as
// rendered here has none. Pure functions: any thread.
#pragma once

#include "analysis/slides/slide_frames.h"
#include "analysis/transcript/transcript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GuideInput {
    std::string title; // the video's file stem, as UTF-8 text
    std::optional<uint64_t> duration_ms;
    std::string engine;
    std::string model;
    // File names (last path component) of the video and the transcript
    // files, with their bytes as on disk: shown as UTF-8 text (a byte that
    // is not UTF-8 as U+FFFD) and linked percent-encoded.
    std::string video_name;
    std::string json_name;
    std::string srt_name;
    std::string vtt_name;
    std::string txt_name;
    std::vector<TranscriptSegment> segments; // merged, sorted by start
    std::vector<uint64_t> markers_ms;
    std::vector<uint64_t> arrivals_ms;
    std::vector<SlideLink> slides; // their links with bytes as on disk, percent-encoded in the table
    std::vector<std::string> warnings;     // e.g. "captures de diapositives impossibles (…)"
    std::optional<std::string> started_at; // from the session file, as stored
    std::optional<std::string> visio;      // from the session file, as stored
};

std::string render_folder_guide(const GuideInput& input);

// A relative link's target as a Markdown viewer follows it: "%", blanks,
// controls, the characters a URL path cannot carry or that would end the
// link or start a query or a fragment, and bytes that are not UTF-8 are
// percent-encoded ("copie 100%.mkv" gives "copie%20100%25.mkv"); "/" and
// well-formed UTF-8 letters stay as they are.
std::string link_target(std::string_view bytes);

// A link's visible text as a Markdown viewer shows it whole: "[", "]" and
// "\" escaped with a backslash, so that an unmatched bracket in a file name
// does not end the link early ("a]b.mkv" gives "a\]b.mkv").
std::string link_text(std::string_view text);

// The phrase started last at or before `time_ms` (the last of equal starts),
// as "Label : text" with the text trimmed and cut to 140 characters
// followed by "…"; nothing when no phrase has started by then.
std::optional<std::string> nearest_phrase(const std::vector<TranscriptSegment>& segments, uint64_t time_ms);
