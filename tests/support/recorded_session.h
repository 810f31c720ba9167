// A finished recording on disk, as the recordings list finds it: its session
// file and its video beside it.
//
//     const fs::path video = write_finished_recording(recordings_dir / "2025-03-01", "cours");
#pragma once

#include "session/session.h"

#include <filesystem>
#include <string>

// A finished session of that name, started 2025-03-01 at 09:00 (+01:00),
// whose video is "<name>.mp4".
SessionRecord finished_session(const std::string& name);

// Writes that session's file and a small video into `day`; the video's path.
std::filesystem::path write_finished_recording(const std::filesystem::path& day, const std::string& name);
