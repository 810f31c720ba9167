// The FFmpeg run of the slide captures: FFmpeg writes the raw images and
// logs each selected frame on its error output, which this run collects
// whole for the frame-time reader.
//
//   auto log = run_slide_ffmpeg(ffmpeg, build_slide_args(video, pattern), cancel);
//   if (!log)
//       return std::unexpected(log.error());
//   auto times = parse_showinfo_times(*log);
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

// Runs ffmpeg with `args` and gives its whole error output as text, each
// byte that is not UTF-8 (a video's name can hold some) as U+FFFD. Errors: "FFmpeg ne démarre pas :
// <system error>", "Transcription annulée." (FFmpeg killed and waited for),
// "Extraction des captures d'écran impossible." (non-zero exit or death by
// signal).
[[nodiscard]] std::expected<std::string, std::string> run_slide_ffmpeg(const std::filesystem::path& ffmpeg,
                                                                       const std::vector<std::string>& args,
                                                                       const CancelFlag& cancel);

// The whole slide step into `captures_folder` (emptied first): FFmpeg's raw
// images, at most 300 of them kept evenly and renamed by their time
// (final_capture_name), the others deleted. The kept images in time order.
// Errors: those of run_slide_ffmpeg, and "<path> : <system error>" for a
// folder that cannot be made or an image that cannot be renamed.
[[nodiscard]] std::expected<std::vector<SlideCapture>, std::string>
extract_slides(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
               const std::filesystem::path& captures_folder, const CancelFlag& cancel);
