// What the transcription learns about a video before extracting anything:
// how many audio streams it has, how long it is, and which stream carries
// the user's microphone (Moi) and which the meeting sound (Participants).
//
// FFmpeg is asked twice over: "ffmpeg -hide_banner -i <video>" describes
// the input on its error output (probe_args, parse_ffmpeg_probe), and the
// volumedetect filter measures a stream's loudness (loudness_args,
// parse_track_volume). The runs themselves belong to the job; everything
// here is pure and any thread may call it.
//
//     AudioProbe probe = parse_ffmpeg_probe(ffmpeg_errors);
//     TrackChoice choice = choose_tracks(probe.stream_count, measure, announce_search);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AudioProbe {
    unsigned stream_count = 0;           // audio streams
    std::optional<uint64_t> duration_ms; // the container's duration, when FFmpeg knows it
    unsigned video_stream_count = 0;     // video streams other than attached pictures (cover art)

    bool operator==(const AudioProbe&) const = default;
};

// Loudness as volumedetect prints it, in dB (0 is full scale).
struct TrackVolume {
    float mean_volume = 0;
    float max_volume = 0;

    bool operator==(const TrackVolume&) const = default;
};

struct MeasuredTrack {
    unsigned track = 0; // 0-based audio stream index
    TrackVolume volume;

    bool operator==(const MeasuredTrack&) const = default;
};

// The tracks a run transcribes; an absent source is skipped.
struct TrackChoice {
    std::optional<unsigned> moi;
    std::optional<unsigned> participants;

    bool operator==(const TrackChoice&) const = default;
};

// A track whose loudest sample stays below this is taken as silent.
inline constexpr float silent_max_volume_db = -60.0f;
// Recordings of at least this length are measured over a window only.
inline constexpr uint64_t loudness_window_from_ms = 900'001;
// The stage sent before measuring the other tracks.
inline constexpr std::string_view track_search_stage = "Recherche des pistes qui contiennent du son";

// FFmpeg's arguments (program name excluded) that describe the input and
// stop: "-hide_banner", "-i", video.
std::vector<std::string> probe_args(const std::filesystem::path& video);

// FFmpeg's arguments that measure audio stream `track`: the whole track, or
// 600 s from one fifth of the duration when the duration is known and at
// least 900,001 ms.
std::vector<std::string> loudness_args(const std::filesystem::path& video, unsigned track,
                                       std::optional<uint64_t> duration_ms);

// The audio stream count, the video stream count and the duration, from
// FFmpeg's description of its input (its error output).
AudioProbe parse_ffmpeg_probe(std::string_view errors);

// The value in dB of the first line that reads "<key>: <number> dB", or
// nothing.
std::optional<float> parse_db_value(std::string_view errors, std::string_view key);

// Both values of a volumedetect run, or nothing when either is missing.
std::optional<TrackVolume> parse_track_volume(std::string_view errors);

// The tracks used when nothing is measured: 1 stream, Participants 0 only;
// 2 streams, Moi 1 and Participants 0; 3 or more, Moi 1 and Participants 2.
TrackChoice default_tracks(unsigned stream_count);

// From the other tracks, measured in increasing order, when both default
// tracks are silent: keeps those that sound and are not copies (within
// 0.1 dB, mean and max) of one kept before; nothing with none kept, else
// Participants the first kept, Moi the second, and with three or more kept,
// Participants the third.
std::optional<TrackChoice> choose_sources(const std::vector<MeasuredTrack>& measured);

// Loudness of one track, or nothing when it cannot be measured.
using MeasureTrack = std::function<std::optional<TrackVolume>(unsigned track)>;

// The whole track choice for a video with `stream_count` audio streams
// (at least 1). The default tracks are measured, Moi's first; a failed
// measurement keeps the defaults. Each default is judged on its own: when
// the Participants default is silent (a recording whose application-sound
// track stayed empty while the meeting sound went to another track), the
// other tracks are searched for it; when both defaults are silent,
// choose_sources decides. `announce_search` is called once, before the
// other tracks are measured.
TrackChoice choose_tracks(unsigned stream_count, const MeasureTrack& measure,
                          const std::function<void()>& announce_search);
