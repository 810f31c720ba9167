/*
 * Runs FFmpeg as a child process through run_child with the job's cancel flag for three jobs: the
 * stream probe, the loudness measurement and the track extraction. It turns each outcome into a
 * text result. The probe and loudness runs keep the whole error output as UTF-8 text, while the
 * extraction keeps only a bounded tail of it for its failure text. A child that cannot start, a
 * cancellation and a non-zero extraction exit each become a distinct error. count_audio_streams
 * and measure_track_volume add the parsers from probe.h on top.
 */
#include "analysis/ffmpeg_run.h"

#include "analysis/cancelled_texts.h"
#include "analysis/child_run.h"
#include "shell/pipe_readers.h"
#include "text/unicode_text.h"

#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace {

// How much of the extraction's error output is kept for its failure text.
// A damaged input can make FFmpeg write megabytes of decoding errors; the
// reason it stopped is at the end.
constexpr std::size_t ERROR_TAIL_BYTES = 8192;

const std::string FFMPEG_START_FAILED = "FFmpeg ne démarre pas : ";

std::string whole_error_output(PipeReader pipe)
{
    return valid_utf8_lossy(drain_pipe(std::move(pipe)));
}

// The kept end of the error output as text: a first line cut by the tail's
// bound is dropped, so the text starts at a whole line.
std::string error_tail_text(std::string tail)
{
    // Only a tail that reached the bound can have lost the start of its first line; shorter output
    // is whole. Example: an 8192-byte tail beginning mid-line loses everything up to and including
    // its first line feed.
    if (tail.size() >= ERROR_TAIL_BYTES) {
        std::size_t feed = tail.find('\n');
        // A tail with no line feed at all is kept whole rather than emptied.
        if (feed != std::string::npos)
            tail.erase(0, feed + 1);
    }
    return std::string(trim_white_space(valid_utf8_lossy(tail)));
}

} // namespace

std::expected<std::string, std::string> run_ffmpeg_probe(const fs::path& ffmpeg, const fs::path& video,
                                                         const CancelFlag& cancel)
{
    ChildCommand command{ffmpeg, probe_args(video), ReadStream::Stderr};
    auto run = run_child(command, whole_error_output, &cancel);
    if (!run)
        return std::unexpected(FFMPEG_START_FAILED + run.error());
    if (run->cancelled)
        return std::unexpected(TRANSCRIPTION_CANCELLED_TEXT);
    return std::move(run->output);
}

std::optional<std::string> run_ffmpeg_loudness(const fs::path& ffmpeg, const std::vector<std::string>& args,
                                               const CancelFlag& cancel)
{
    auto run = run_child(ChildCommand{ffmpeg, args, ReadStream::Stderr}, whole_error_output, &cancel);
    // A start failure and a cancellation both give nothing, so the caller sees them the same as a
    // track that printed no value.
    if (!run || run->cancelled)
        return std::nullopt;
    return std::move(run->output);
}

std::expected<void, std::string> run_ffmpeg_cancellable(const fs::path& ffmpeg, const std::vector<std::string>& args,
                                                        unsigned track, const CancelFlag& cancel)
{
    auto run = run_child(
        ChildCommand{ffmpeg, args, ReadStream::Stderr},
        [](PipeReader pipe) { return drain_pipe_tail(std::move(pipe), ERROR_TAIL_BYTES); }, &cancel);
    if (!run)
        return std::unexpected(FFMPEG_START_FAILED + run.error());
    if (run->cancelled)
        return std::unexpected(TRANSCRIPTION_CANCELLED_TEXT);
    if (run->exit_code != 0)
        return std::unexpected("Extraction de la piste audio " + std::to_string(std::uint64_t{track} + 1) +
                               " impossible : " + error_tail_text(std::move(run->output)));
    return {};
}

std::expected<AudioProbe, std::string> count_audio_streams(const fs::path& ffmpeg, const fs::path& video,
                                                          const CancelFlag& cancel)
{
    auto report = run_ffmpeg_probe(ffmpeg, video, cancel);
    if (!report)
        return std::unexpected(report.error());
    AudioProbe probe = parse_ffmpeg_probe(*report);
    // No audio stream is an error here even when the probe found video streams or a duration.
    if (probe.stream_count == 0)
        return std::unexpected("Aucune piste audio dans cette vidéo : rien à transcrire.");
    return probe;
}

std::optional<TrackVolume> measure_track_volume(const fs::path& ffmpeg, const fs::path& video, unsigned track,
                                                std::optional<uint64_t> duration_ms, const CancelFlag& cancel)
{
    auto errors = run_ffmpeg_loudness(ffmpeg, loudness_args(video, track, duration_ms), cancel);
    if (!errors)
        return std::nullopt;
    return parse_track_volume(*errors);
}
