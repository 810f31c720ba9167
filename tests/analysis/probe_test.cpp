#include "analysis/probe.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// FFmpeg 5.1's description of an OBS-like three-track MKV, as it prints it
// before stopping for want of an output.
const std::string mkv_probe = R"(Input #0, matroska,webm, from 'cours test.mkv':
  Metadata:
    ENCODER         : Lavf59.27.100
  Duration: 00:01:00.02, start: 0.000000, bitrate: 152 kb/s
  Stream #0:0: Video: h264 (High), yuv420p(progressive), 320x240, 5 fps, 5 tbr, 1k tbn
    Metadata:
      DURATION        : 00:01:00.000000000
  Stream #0:1: Audio: aac (LC), 48000 Hz, mono, fltp
    Metadata:
      DURATION        : 00:01:00.021000000
  Stream #0:2(eng): Audio: opus, 48000 Hz, mono, fltp
  Stream #0:3: Audio: aac (LC), 48000 Hz, mono, fltp (default)
At least one output file must be specified
)";

TEST(ParseFfmpegProbe, CountsStreamsAndReadsTheDuration)
{
    EXPECT_EQ(parse_ffmpeg_probe(mkv_probe), (AudioProbe{3, 60'020, 1}));

    const std::string mp3 = "Input #0, mp3, from 'son.mp3':\n"
                            "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
                            "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                            "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p, 500x500, 90k tbr (attached pic)\n";
    EXPECT_EQ(parse_ffmpeg_probe(mp3), (AudioProbe{1, std::nullopt, 0}));

    struct Case {
        std::string line;
        std::optional<uint64_t> duration_ms;
    };
    const Case cases[] = {
        {"Duration: 01:02:03.45, start: 0.000000, bitrate: 1000 kb/s", 3'723'450},
        {"  Duration: 00:00:00.0006", 1},
        {"Duration: 00:15:00.00, start", 900'000},
        {"Duration: N/A, start: 0.000000", std::nullopt},
        {"Duration: 01:02, start: 0", std::nullopt},
        {"Duration: 1: 2:3", std::nullopt}, // no trimming inside the pieces
        {"Duration:01:02:03", std::nullopt},
        {"DURATION        : 00:01:00.021000000", std::nullopt},
        {"Duration: 99999999999999999999:00:00", UINT64_MAX},
        {"Duration: -1:00:00", 0},
        // A line that yields nothing does not stop the search.
        {"Duration: N/A\nDuration: 00:00:02.00,", 2'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_ffmpeg_probe(c.line).duration_ms, c.duration_ms) << c.line;

    EXPECT_EQ(parse_ffmpeg_probe("Stream #0:1: Audio: aac\nStream #0:2(eng): Audio: opus\nStream #0:0: Video: h264\n"
                                 "Stream mapping: Audio: x\n    Stream #1:0: Audio: pcm\n")
                  .stream_count,
              3u);
}

TEST(ParseDbValue, ReadsTheFirstWellFormedLine)
{
    const std::string output = "[Parsed_volumedetect_0 @ 0x55] n_samples: 2880000\n"
                               "[Parsed_volumedetect_0 @ 0x55] mean_volume: -16.8 dB\n"
                               "[Parsed_volumedetect_0 @ 0x55] max_volume: -4.8 dB\n";
    EXPECT_EQ(parse_db_value(output, "mean_volume"), -16.8f);
    EXPECT_EQ(parse_db_value(output, "max_volume"), -4.8f);
    EXPECT_EQ(parse_track_volume(output), (TrackVolume{-16.8f, -4.8f}));

    struct Case {
        std::string text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"max_volume:-91.0dB", -91.0f},
        {"max_volume :  0.0 dB  ", 0.0f},
        {"max_volume: -23.4 dB\r", -23.4f},
        {"max_volume: loud dB\nmax_volume: -3 dB", -3.0f},
        {"max_volume = -3 dB", std::nullopt},
        {"max_volume: -3 db", std::nullopt},
        {"max_volume: -3", std::nullopt},
        {"mean_volume: -3 dB", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_db_value(c.text, "max_volume"), c.value) << c.text;
    EXPECT_EQ(parse_track_volume("mean_volume: -20.0 dB\n"), std::nullopt);
}

TEST(FfmpegArgs, ProbeAndLoudness)
{
    EXPECT_EQ(probe_args("/v/cours test.mkv"), (std::vector<std::string>{"-hide_banner", "-i", "/v/cours test.mkv"}));
    const std::vector<std::string> whole = {"-hide_banner", "-nostats", "-i", "c.mp4", "-map", "0:a:2", "-vn",
                                            "-af", "volumedetect", "-f", "null", "-"};
    EXPECT_EQ(loudness_args("c.mp4", 2, std::nullopt), whole);
    EXPECT_EQ(loudness_args("c.mp4", 2, 900'000), whole);
    EXPECT_EQ(loudness_args("c.mp4", 0, 900'001),
              (std::vector<std::string>{"-hide_banner", "-nostats", "-ss", "180", "-t", "600", "-i", "c.mp4", "-map",
                                        "0:a:0", "-vn", "-af", "volumedetect", "-f", "null", "-"}));
}

TEST(ChooseSources, KeepsSoundingTracksThatAreNotCopies)
{
    const TrackVolume silent{-91.0f, -91.0f};
    const TrackVolume speech{-20.0f, -12.0f};
    struct Case {
        const char* name;
        std::vector<MeasuredTrack> measured;
        std::optional<TrackChoice> expected;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"silent", {{0, silent}, {3, silent}}, std::nullopt},
        {"one", {{0, speech}}, TrackChoice{std::nullopt, 0}},
        // -12.05 dB with the same mean: a copy of track 0.
        {"copy", {{0, speech}, {3, {-20.0f, -12.05f}}}, TrackChoice{std::nullopt, 0}},
        {"exactly 0.1 apart", {{0, speech}, {3, {-20.0f, -11.9f}}}, TrackChoice{3, 0}},
        {"two", {{0, speech}, {4, {-30.0f, -10.0f}}}, TrackChoice{4, 0}},
        {"three", {{0, speech}, {3, {-30.0f, -10.0f}}, {4, {-40.0f, -8.0f}}}, TrackChoice{3, 4}},
        {"-60 sounds", {{2, {-70.0f, -60.0f}}}, TrackChoice{std::nullopt, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_sources(c.measured), c.expected) << c.name;
}

// A loudness table standing in for FFmpeg, recording which tracks were measured.
struct FakeLoudness {
    explicit FakeLoudness(std::map<unsigned, TrackVolume> table) : volumes(std::move(table)) {}

    std::map<unsigned, TrackVolume> volumes; // a track absent here fails to measure
    std::vector<unsigned> measured;
    int searches = 0;

    TrackChoice choose(unsigned streams)
    {
        return choose_tracks(
            streams,
            [this](unsigned track) -> std::optional<TrackVolume> {
                measured.push_back(track);
                auto found = volumes.find(track);
                if (found == volumes.end())
                    return std::nullopt;
                return found->second;
            },
            [this] { ++searches; });
    }
};

TEST(ChooseTracks, DefaultsAndSilentDefaults)
{
    const TrackVolume silent{-91.0f, -91.0f};
    const TrackVolume meeting{-16.8f, -4.8f};
    const TrackVolume mic{-19.0f, -5.9f};

    FakeLoudness one{{{0, silent}}};
    EXPECT_EQ(one.choose(1), (TrackChoice{std::nullopt, 0}));
    EXPECT_TRUE(one.measured.empty());

    FakeLoudness two{{{0, meeting}, {1, mic}}};
    EXPECT_EQ(two.choose(2), (TrackChoice{1, 0}));
    EXPECT_EQ(two.measured, (std::vector<unsigned>{1, 0}));
    EXPECT_EQ(two.searches, 0);

    // Both silent with two streams: the search is announced, nothing else exists.
    FakeLoudness two_silent{{{0, silent}, {1, silent}}};
    EXPECT_EQ(two_silent.choose(2), (TrackChoice{1, 0}));
    EXPECT_EQ(two_silent.searches, 1);

    // A measurement that fails keeps the defaults.
    FakeLoudness unmeasured{{{0, meeting}, {2, silent}}};
    EXPECT_EQ(unmeasured.choose(3), (TrackChoice{1, 2}));
    EXPECT_EQ(unmeasured.measured, (std::vector<unsigned>{1}));

    // Three streams, silent defaults, a sounding track 0: Participants only.
    FakeLoudness three{{{0, meeting}, {1, silent}, {2, silent}}};
    EXPECT_EQ(three.choose(3), (TrackChoice{std::nullopt, 0}));
    EXPECT_EQ(three.measured, (std::vector<unsigned>{1, 2, 0}));
    EXPECT_EQ(three.searches, 1);

    // Four streams, silent defaults, track 3 a copy of track 0.
    FakeLoudness four{{{0, {-20.0f, -12.0f}}, {1, silent}, {2, silent}, {3, {-20.0f, -12.05f}}}};
    EXPECT_EQ(four.choose(4), (TrackChoice{std::nullopt, 0}));
}

TEST(ChooseTracks, FindsTheMeetingSoundWhenTheApplicationTrackIsSilent)
{
    // A recording made the Windows way without a meeting window: a:0 the
    // computer's sound (the meeting), a:1 the microphone, a:2 an empty
    // application-sound track. Taking the defaults would transcribe a:2's
    // silence as Participants and never a:0.
    const TrackVolume silent{-91.0f, -91.0f};
    FakeLoudness windows{{{0, {-16.8f, -4.8f}}, {1, {-19.0f, -5.9f}}, {2, silent}}};
    EXPECT_EQ(windows.choose(3), (TrackChoice{1, 0}));
    EXPECT_EQ(windows.measured, (std::vector<unsigned>{1, 2, 0}));
    EXPECT_EQ(windows.searches, 1);

    // The program's Linux recordings carry the computer's sound on a:2: the defaults hold.
    FakeLoudness linux_layout{{{0, {-16.8f, -4.8f}}, {1, {-19.0f, -5.9f}}, {2, {-17.0f, -4.9f}}}};
    EXPECT_EQ(linux_layout.choose(3), (TrackChoice{1, 2}));
    EXPECT_EQ(linux_layout.searches, 0);

    // No other track sounds, or the only one is a copy of the microphone: the defaults hold.
    FakeLoudness nothing_else{{{0, silent}, {1, {-19.0f, -5.9f}}, {2, silent}}};
    EXPECT_EQ(nothing_else.choose(3), (TrackChoice{1, 2}));
    FakeLoudness mic_copy{{{0, {-19.0f, -5.9f}}, {1, {-19.0f, -5.9f}}, {2, silent}}};
    EXPECT_EQ(mic_copy.choose(3), (TrackChoice{1, 2}));

    // Two streams: no other track to look at, nothing announced.
    FakeLoudness two{{{0, silent}, {1, {-19.0f, -5.9f}}}};
    EXPECT_EQ(two.choose(2), (TrackChoice{1, 0}));
    EXPECT_EQ(two.searches, 0);
}

} // namespace
