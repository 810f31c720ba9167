// The slide captures of a transcription, apart from the FFmpeg run: its
// command line, the reading of the frame log that FFmpeg's showinfo filter
// writes on its error output, the choice of at most 300 frames and the
// names of the images.
//
//     auto args = build_slide_args(video, raw_capture_pattern(captures_folder));
//     std::vector<uint64_t> times = parse_showinfo_times(ffmpeg_errors);
//     for (size_t pick : sample_evenly(times.size(), max_slide_captures)) ...
//
// Pure functions: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t max_slide_captures = 300;

// One kept image.
struct SlideCapture {
    std::filesystem::path path; // its final path
    uint64_t time_ms = 0;       // its presentation time in the video

    bool operator==(const SlideCapture&) const = default;
};

// A kept image as the guide links it.
struct SlideLink {
    uint64_t time_ms = 0;
    std::string link; // "<stem>.captures/<image file name>", with forward slashes; bytes as on disk

    bool operator==(const SlideLink&) const = default;
};

// FFmpeg's ten arguments (program name excluded): key frames only, the first
// frame and each scene change above 0.03 logged by showinfo and scaled to
// 1280 pixels wide, one image per kept frame at `pattern`.
std::vector<std::string> build_slide_args(const std::filesystem::path& video, const std::filesystem::path& pattern);

// The raw images' pattern in the capture folder, "brut_%04d.png". FFmpeg
// reads every "%" of it, so those of the folder's own path are doubled
// ("bilan 100%.captures" gives "bilan 100%%.captures/brut_%04d.png").
std::filesystem::path raw_capture_pattern(const std::filesystem::path& captures_folder);

// "brut_0001.png" for the frame of index 0.
std::string raw_capture_name(size_t frame_index);

// "0007_01h02m03s.png" for the 7th pick at 1 h 02 min 03 s (hours take more
// digits past 99).
std::string final_capture_name(size_t number, uint64_t time_ms);

// The time in ms of a showinfo line ("… Parsed_showinfo_1 … pts_time:12.5 …"),
// or nothing for any other line or a time that is not a number.
std::optional<uint64_t> parse_showinfo_line(std::string_view line);

// The times of every showinfo line of FFmpeg's error output, in order: the
// i-th belongs to the raw image numbered i + 1.
std::vector<uint64_t> parse_showinfo_times(std::string_view errors);

// The indexes to keep among `count` frames: all of them up to `max` (or when
// max is 0), else `max` indexes spread evenly, the first and the last always
// among them.
std::vector<size_t> sample_evenly(size_t count, size_t max);

// "<stem>.captures/<image file name>" for each capture, in order, with its
// time, from the guide's folder to the image: the captures folder's own name
// (its bytes as on disk, VideoFiles::captures), then the image's. A capture
// without a file name is skipped.
std::vector<SlideLink> capture_links(const std::vector<SlideCapture>& captures,
                                     const std::filesystem::path& captures_folder);
