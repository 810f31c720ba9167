/*
 * Builds every file path that belongs with a video by appending a fixed ending to the video's stem
 * inside its folder. Both public builders go through one helper, so the two always produce the
 * same set of names. video_files takes the folder and stem from a video path, while
 * video_files_of_stem is given them directly and leaves video empty. recorded_videos reads the
 * folder back from the session path, so it works on either result.
 */
#include "session/video_files.h"

namespace fs = std::filesystem;

namespace {

// Appends rather than replacing an extension, so the stem "cours.v2" gives
// "cours.v2.session.json".
fs::path with_ending(const fs::path& folder, const fs::path& stem, std::string_view ending)
{
    fs::path name = stem;
    name += ending;
    return folder / name;
}

VideoFiles files_of(fs::path video, const fs::path& folder, fs::path stem)
{
    VideoFiles files;
    files.session = with_ending(folder, stem, SESSION_FILE_ENDING);
    files.markers_csv = with_ending(folder, stem, ".reperes.csv");
    files.transcript_json = with_ending(folder, stem, ".json");
    files.other_transcript_json = with_ending(folder, stem, ".transcription.json");
    files.subtitles_srt = with_ending(folder, stem, ".srt");
    files.subtitles_vtt = with_ending(folder, stem, ".vtt");
    files.transcript_txt = with_ending(folder, stem, ".txt");
    files.guide = with_ending(folder, stem, ".index.md");
    files.captures = with_ending(folder, stem, ".captures");
    files.working = with_ending(folder, stem, ".analyse");
    files.video = std::move(video);
    files.stem = std::move(stem);
    return files;
}

} // namespace

VideoFiles video_files(const fs::path& video)
{
    // "." and ".." name folders, not a video: they have no stem of their own.
    const fs::path name = video.filename();
    // For "a/cours.v1.mkv" the stem is "cours.v1". An empty stem still yields bare endings such as
    // ".srt" in the folder.
    fs::path stem = name.empty() || name == "." || name == ".." ? fs::path() : name.stem();
    return files_of(video, video.parent_path(), std::move(stem));
}

VideoFiles video_files_of_stem(const fs::path& folder, const std::string& stem)
{
    return files_of(fs::path(), folder, fs::path(stem));
}

std::array<fs::path, 2> recorded_videos(const VideoFiles& files)
{
    // The session path is always folder / name, so its parent is exactly the folder the files were
    // built in.
    const fs::path folder = files.session.parent_path();
    return {with_ending(folder, files.stem, ".mkv"), with_ending(folder, files.stem, ".mp4")};
}
