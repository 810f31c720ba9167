#include "support/recorded_session.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

// Builds finished sessions for tests that list recordings, and writes each into a day folder with
// a small video file beside its session file.
SessionRecord finished_session(const std::string& name)
{
    SessionRecord record;
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = "2025-03-01T09:00:00+01:00";
    record.state = SessionState::Finished;
    record.file = name + ".mp4";
    return record;
}

std::filesystem::path write_finished_recording(const std::filesystem::path& day, const std::string& name)
{
    // A failed write is only a non-fatal test failure. The video is still written and its path
    // returned.
    EXPECT_TRUE(write_session_file(day, finished_session(name)));
    const std::filesystem::path video = day / (name + ".mp4");
    write_file_text(video, "vidéo");
    return video;
}
