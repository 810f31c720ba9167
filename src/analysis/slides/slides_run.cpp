/*
 * Runs FFmpeg for the slide captures and turns its raw images into kept captures named by their
 * time. extract_slides empties the captures folder, then calls run_slide_ffmpeg with the
 * slide_frames arguments. It reads the frame times from the collected error output, renames the
 * evenly sampled raw images and deletes the others.
 */
#include "analysis/slides/slides_run.h"

#include "analysis/child_run.h"
#include "files/file_presence.h"
#include "shell/pipe_readers.h"
#include "text/unicode_text.h"
#include "tools/error_texts.h"

#include <utility>

std::expected<SlideLog, std::string> run_slide_ffmpeg(const std::filesystem::path& ffmpeg,
                                                       const std::vector<std::string>& args, const CancelFlag& cancel)
{
    // FFmpeg's log repeats the file names, whose bytes need not be UTF-8: the
    // frame lines are read whatever the rest holds.
    auto run = run_child(
        ChildCommand{ffmpeg, args, ReadStream::Stderr},
        [](PipeReader pipe) { return valid_utf8_lossy(drain_pipe(std::move(pipe))); }, &cancel);
    // A failure to start is reported apart from a failed run. A cancelled run is never an error,
    // whatever its exit code.
    if (!run)
        return std::unexpected("FFmpeg ne démarre pas : " + run.error());
    if (!run->cancelled && run->exit_code != 0)
        return std::unexpected("Extraction des captures d'écran impossible.");
    return SlideLog{std::move(run->output), run->cancelled};
}

std::expected<std::vector<SlideCapture>, std::string> extract_slides(const std::filesystem::path& ffmpeg,
                                                                     const std::filesystem::path& video,
                                                                     const std::filesystem::path& captures_folder,
                                                                     const CancelFlag& cancel)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::remove_all(captures_folder, error);
    // Only the creation's outcome decides: create_directories returns false without an error when
    // the folder already exists.
    if (!fs::create_directories(captures_folder, error) && error)
        return std::unexpected(path_error_text(captures_folder, error));

    auto log = run_slide_ffmpeg(ffmpeg, build_slide_args(video, raw_capture_pattern(captures_folder)), cancel);
    if (!log)
        return std::unexpected(log.error());

    std::vector<uint64_t> times = parse_showinfo_times(log->text);
    // A frame is logged before its image is written.
    if (log->cancelled && !times.empty())
        times.pop_back();
    std::vector<SlideCapture> captures;
    size_t number = 0;
    // The i-th time belongs to brut_(i+1), so each pick indexes both the times and the raw images.
    for (size_t pick : sample_evenly(times.size(), max_slide_captures)) {
        ++number; // skipped images keep their number, so the names show the gap
        const fs::path raw = captures_folder / raw_capture_name(pick);
        // A logged frame with no image on disk is skipped, and the step goes on.
        if (!is_existing_regular_file(raw))
            continue;
        const fs::path final_path = captures_folder / final_capture_name(number, times[pick]);
        fs::rename(raw, final_path, error);
        if (error)
            return std::unexpected(path_error_text(final_path, error));
        captures.push_back(SlideCapture{final_path, times[pick]});
    }

    // The raw images that were not kept.
    std::vector<fs::path> unkept;
    // Entries are collected first and removed afterwards, so the folder is not changed while it is
    // listed. Removal errors are ignored, and the kept captures are returned all the same.
    for (fs::directory_iterator entry(captures_folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("brut_"))
            unkept.push_back(entry->path());
    }
    for (const fs::path& raw : unkept)
        fs::remove(raw, error);
    return captures;
}
