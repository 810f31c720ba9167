// The FFmpeg run of the slide captures: FFmpeg writes the raw images and
// logs each selected frame on its error output, which this run collects
// whole for the frame-time reader.
//
//   auto log = run_slide_ffmpeg(ffmpeg, build_slide_args(video, pattern), cancel);
//   if (!log)
//       return std::unexpected(log.error());
//   auto times = parse_showinfo_times(log->text);
//
// FFmpeg runs hidden at idle priority, standard input and output on the
// null device, its error output drained by a reader thread while this
// thread looks at the cancel flag and at FFmpeg every 200 ms. Blocks the
// calling job thread.
#pragma once

#include "analysis/slides/slide_frames.h"
#include "sync/cancel_flag.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// FFmpeg's error output as text, each byte that is not UTF-8 (a video's name
// can hold some) as U+FFFD: whole, or up to the moment a raised flag stopped
// FFmpeg.
struct SlideLog {
    std::string text;
    bool cancelled = false; // FFmpeg killed for the raised flag, and waited for
};

// Runs ffmpeg with `args` and gives its error output. Errors: "FFmpeg ne
// démarre pas : <system error>", "Extraction des captures d'écran
// impossible." (non-zero exit or death by signal, other than a cancel).
[[nodiscard]] std::expected<SlideLog, std::string> run_slide_ffmpeg(const std::filesystem::path& ffmpeg,
                                                                    const std::vector<std::string>& args,
                                                                    const CancelFlag& cancel);

// The whole slide step into `captures_folder` (emptied first): FFmpeg's raw
// images, at most 300 of them kept evenly and renamed by their time
// (final_capture_name), the others deleted. The kept images in time order.
// A raised flag stops FFmpeg; the images it had finished by then are kept
// all the same (the last one it logged may be half written, and goes), and
// the caller tells the cancel by its flag. Errors: those of
// run_slide_ffmpeg, and "<path> : <system error>" for a folder that cannot
// be made or an image that cannot be renamed.
[[nodiscard]] std::expected<std::vector<SlideCapture>, std::string>
extract_slides(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
               const std::filesystem::path& captures_folder, const CancelFlag& cancel);
