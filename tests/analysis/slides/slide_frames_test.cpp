/*
 * Checks the pure helpers behind slide capture: the FFmpeg argument list and its escaped output
 * pattern, the names of raw and final capture files, reading frame times from showinfo log lines,
 * thinning a frame list to a maximum count, and turning captures into links relative to the
 * captures folder's parent.
 */
#include "analysis/slides/slide_frames.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildSlideArgs, TenArgumentsAndAnEscapedPattern)
{
    // The folder's '%' is doubled because FFmpeg reads the output as a numbered pattern; the input
    // path in the argument list stays as given.
    const std::filesystem::path pattern = raw_capture_pattern("/v/bilan 100% cours.captures");
    EXPECT_EQ(pattern, "/v/bilan 100%% cours.captures/brut_%04d.png");
    EXPECT_EQ(build_slide_args("/v/bilan 100% cours.mkv", pattern),
              (std::vector<std::string>{"-hide_banner", "-skip_frame", "nokey", "-i", "/v/bilan 100% cours.mkv", "-vf",
                                        "select='eq(n,0)+gt(scene,0.03)',showinfo,scale=1280:-2", "-vsync", "vfr",
                                        "/v/bilan 100%% cours.captures/brut_%04d.png"}));
    EXPECT_EQ(raw_capture_pattern("cours.captures"), "cours.captures/brut_%04d.png");
}

TEST(CaptureNames, RawAndFinal)
{
    // Raw names count from 1 while the index counts from 0. Final names drop the fraction of a
    // second, so 3'723'500 ms gives 01h02m03s, and the hours widen past two digits, so 360'000'000
    // ms gives 100h.
    EXPECT_EQ(raw_capture_name(0), "brut_0001.png");
    EXPECT_EQ(raw_capture_name(299), "brut_0300.png");
    EXPECT_EQ(final_capture_name(7, 3'723'500), "0007_01h02m03s.png");
    EXPECT_EQ(final_capture_name(1, 0), "0001_00h00m00s.png");
    EXPECT_EQ(final_capture_name(300, 360'000'000), "0300_100h00m00s.png");
}

TEST(ParseShowinfo, TimesOfShowinfoLinesInOrder)
{
    const std::string errors
        = "Input #0, matroska,webm, from 'cours.mkv':\n"
          "[Parsed_showinfo_1 @ 0x5581] config in time_base: 1/1000, frame_rate: 5/1\n"
          "[Parsed_showinfo_1 @ 0x5581] n:   0 pts:     21 pts_time:0.021   duration:    200 fmt:yuv420p\n"
          "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.02 bitrate=N/A speed=N/A    \r"
          "[Parsed_showinfo_1 @ 0x5581] n:   1 pts:  10021 pts_time:10.021  duration:    200\r\n"
          "[Parsed_showinfo_1 @ 0x5581] n:   2 pts: NOPTS pts_time:N/A\n"
          "[Parsed_showinfo_1 @ 0x5581] n:   3 pts: 3723499 pts_time:3723.4996\n"
          "[Parsed_select_0 @ 0x5581] pts_time:5.0\n"
          "[Parsed_showinfo_1 @ 0x5581] n:   4 pts_time:-0.5";
    // Lines end at \r as well as \n, so the showinfo line after the progress line is still read.
    // N/A and non-showinfo lines are skipped, 3723.4996 s rounds to 3'723'500 ms, and -0.5 clamps
    // to 0.
    EXPECT_EQ(parse_showinfo_times(errors), (std::vector<uint64_t>{21, 10'021, 3'723'500, 0}));
    EXPECT_EQ(parse_showinfo_line("Parsed_showinfo pts_time:1e30"), UINT64_MAX);
    EXPECT_EQ(parse_showinfo_line("Parsed_showinfo pts_time:"), std::nullopt);
    EXPECT_EQ(parse_showinfo_times(""), std::vector<uint64_t>{});
}

TEST(SampleEvenly, KeepsFirstAndLast)
{
    // A limit of 0 keeps every frame, and a limit of 1 keeps only the first.
    EXPECT_EQ(sample_evenly(3, 300), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(sample_evenly(4, 0), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(sample_evenly(5, 1), (std::vector<size_t>{0}));
    EXPECT_EQ(sample_evenly(0, 300), std::vector<size_t>{});

    const std::vector<size_t> from_301 = sample_evenly(301, 300);
    ASSERT_EQ(from_301.size(), 300u);
    EXPECT_EQ(from_301[298], 298u);
    EXPECT_EQ(from_301[299], 300u); // the frame of index 299 is the one dropped

    // The expected indices fit floor(i*(n-1)/(limit-1)): i = 3 gives 2997/299 = 10, and i = 299
    // gives 999.
    const std::vector<size_t> from_1000 = sample_evenly(1000, 300);
    ASSERT_EQ(from_1000.size(), 300u);
    EXPECT_EQ((std::vector<size_t>(from_1000.begin(), from_1000.begin() + 5)), (std::vector<size_t>{0, 3, 6, 10, 13}));
    EXPECT_EQ((std::vector<size_t>(from_1000.end() - 3, from_1000.end())), (std::vector<size_t>{992, 995, 999}));
}

TEST(CaptureLinks, StemAndFileName)
{
    const std::vector<SlideCapture> captures = {
        {"/v/mon cours.captures/0001_00h00m00s.png", 21},
        {"/v/mon cours.captures/", 40},
        {"/v/mon cours.captures/0003_00h00m10s.png", 10'021},
    };
    // The path with no file name gives no link; the others become relative to the captures
    // folder's parent and keep their times.
    EXPECT_EQ(capture_links(captures, "/v/mon cours.captures"),
              (std::vector<SlideLink>{{21, "mon cours.captures/0001_00h00m00s.png"},
                                      {10'021, "mon cours.captures/0003_00h00m10s.png"}}));
}

} // namespace
