/*
 * Checks how the companion files of a recording are named. video_files derives each path from the
 * video's folder and stem. video_files_of_stem gives the same paths before any video exists.
 * recorded_videos lists the two video names a session may produce.
 */
#include "session/video_files.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(VideoFiles, NamesEveryFileFromTheVideosStem)
{
    // The stem drops only the last extension, so lundi 1.2 keeps its dot.
    const VideoFiles files = video_files("/d/cours/lundi 1.2.mp4");
    const VideoFiles expected{
        .video = "/d/cours/lundi 1.2.mp4",
        .stem = "lundi 1.2",
        .session = "/d/cours/lundi 1.2.session.json",
        .markers_csv = "/d/cours/lundi 1.2.reperes.csv",
        .transcript_json = "/d/cours/lundi 1.2.json",
        .other_transcript_json = "/d/cours/lundi 1.2.transcription.json",
        .subtitles_srt = "/d/cours/lundi 1.2.srt",
        .subtitles_vtt = "/d/cours/lundi 1.2.vtt",
        .transcript_txt = "/d/cours/lundi 1.2.txt",
        .guide = "/d/cours/lundi 1.2.index.md",
        .captures = "/d/cours/lundi 1.2.captures",
        .working = "/d/cours/lundi 1.2.analyse",
    };
    EXPECT_EQ(files, expected);

    // A session's files are those of the video named after it, before the video exists.
    VideoFiles of_stem = video_files_of_stem("/d/cours", "lundi 1.2");
    // video is the only field the stem form cannot know, so it is copied over before comparing.
    of_stem.video = files.video;
    EXPECT_EQ(of_stem, files);
    // The two candidates come .mkv first, then .mp4.
    EXPECT_EQ(recorded_videos(of_stem),
              (std::array<fs::path, 2>{"/d/cours/lundi 1.2.mkv", "/d/cours/lundi 1.2.mp4"}));
}

TEST(VideoFiles, KeepsOddNamesAsTheyAre)
{
    struct Case {
        fs::path video;
        fs::path json;
        fs::path guide;
    };
    // Each suffix is added to the stem as bytes: a path with no folder gives bare names, a name
    // with no extension is kept whole, and non-UTF-8 bytes and percent signs are left untouched.
    const Case cases[] = {
        {"a.b.mp4", "a.b.json", "a.b.index.md"},                                   // no folder: bare names
        {"/d/sans extension", "/d/sans extension.json", "/d/sans extension.index.md"}, // nothing replaced
        {"/d/caf\xE9.mp3", "/d/caf\xE9.json", "/d/caf\xE9.index.md"},              // not UTF-8: the bytes stay
        {"/d/copie 100%.mkv", "/d/copie 100%.json", "/d/copie 100%.index.md"},
    };
    for (const Case& c : cases) {
        const VideoFiles files = video_files(c.video);
        EXPECT_EQ(files.transcript_json, c.json) << c.video;
        EXPECT_EQ(files.guide, c.guide) << c.video;
        EXPECT_EQ(files.transcript_txt.parent_path(), c.video.parent_path()) << c.video;
    }
}
