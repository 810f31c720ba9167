// The FFmpeg runs of a transcription before the speech-to-text: the stream
// probe, the loudness measurements and the track extraction. Each takes its
// argument list ready made and gives FFmpeg's error output as text (invalid
// UTF-8 replaced by U+FFFD); reading that text is the parsers' business.
//
//   auto report = run_ffmpeg_probe(ffmpeg, video, cancel);  // "Stream #0:1: Audio: ..." lines
//   auto volume = run_ffmpeg_loudness(ffmpeg, loudness_args(video, 1, duration_ms), cancel);
//   auto done = run_ffmpeg_cancellable(ffmpeg, extraction_args(...), 1, cancel);
//
// Every run goes through run_child (analysis/child_run.h): hidden, idle
// priority, standard input and output on the null device, the error output
// read while FFmpeg runs, the job's cancel flag looked at every 200 ms (a
// raised flag kills FFmpeg and waits for it). All calls block the calling
// job thread.
#pragma once

#include "analysis/probe.h"
#include "sync/cancel_flag.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Runs "ffmpeg -hide_banner -i <video>" and gives its whole error output.
// FFmpeg then describes the input and stops with an error, which is
// expected: the exit status is ignored. Errors: "FFmpeg ne démarre pas :
// ...", "Transcription annulée.".
[[nodiscard]] std::expected<std::string, std::string> run_ffmpeg_probe(const std::filesystem::path& ffmpeg,
                                                                       const std::filesystem::path& video,
                                                                       const CancelFlag& cancel);

// Runs ffmpeg with `args` (loudness_args) to its end and gives its whole
// error output; nothing when FFmpeg cannot be started or was stopped by the
// flag. The exit status is ignored: a track that cannot be measured just
// prints no value.
std::optional<std::string> run_ffmpeg_loudness(const std::filesystem::path& ffmpeg,
                                               const std::vector<std::string>& args, const CancelFlag& cancel);

// Runs the extraction of audio track `track` (0-based) with `args`
// (extraction_args), looking at the flag every 200 ms. Errors:
// "FFmpeg ne démarre pas : ...", "Transcription annulée." (FFmpeg killed
// and waited for; the partial output stays), and for a non-zero exit or a
// death by signal "Extraction de la piste audio <track + 1> impossible :
// <the end of FFmpeg's error output, trimmed>".
[[nodiscard]] std::expected<void, std::string> run_ffmpeg_cancellable(const std::filesystem::path& ffmpeg,
                                                                      const std::vector<std::string>& args,
                                                                      unsigned track, const CancelFlag& cancel);

// The probe as the run needs it: run_ffmpeg_probe read by
// parse_ffmpeg_probe. Errors: "FFmpeg ne démarre pas : ...", "Transcription
// annulée.", and "Aucune piste audio dans cette vidéo : rien à transcrire."
// without audio stream.
[[nodiscard]] std::expected<AudioProbe, std::string> count_audio_streams(const std::filesystem::path& ffmpeg,
                                                                         const std::filesystem::path& video,
                                                                         const CancelFlag& cancel);

// The loudness of audio stream `track` (loudness_args, then
// parse_track_volume); nothing when FFmpeg cannot start, prints no value or
// was stopped by the flag.
std::optional<TrackVolume> measure_track_volume(const std::filesystem::path& ffmpeg, const std::filesystem::path& video,
                                                unsigned track, std::optional<uint64_t> duration_ms,
                                                const CancelFlag& cancel);
