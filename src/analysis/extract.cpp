/*
 * Builds the FFmpeg argument list that extracts one audio track as 16 kHz mono PCM, and the French
 * text shown when that extraction fails.
 */
#include "analysis/extract.h"

#include "text/unicode_text.h"

std::vector<std::string> extraction_args(const std::filesystem::path& video, unsigned track,
                                         const std::filesystem::path& output,
                                         const std::optional<std::string>& filter)
{
    std::vector<std::string> args{"-v",  "error", "-y",  "-i", video.string(), "-map", "0:a:" + std::to_string(track),
                                  "-vn", "-ac",   "1",   "-ar", "16000"};
    if (filter)
        args.insert(args.end(), {"-af", *filter});
    // Codec and output path come last, so the optional filter above stays among the output options
    // that apply to this file.
    args.insert(args.end(), {"-c:a", "pcm_s16le", output.string()});
    return args;
}

std::string extraction_failure_text(unsigned track, std::string_view ffmpeg_errors)
{
    return "Extraction de la piste audio " + std::to_string(track + 1) + " impossible : "
        + std::string(trim_white_space(ffmpeg_errors));
}
