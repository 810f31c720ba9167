// The command line that copies one audio track of a video out as the WAV
// whisper-cli reads: 16 kHz, mono, signed 16-bit PCM. The FFmpeg run itself
// belongs to the job. Pure functions: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// FFmpeg's arguments (program name excluded) for audio stream `track`
// (0-based) into `output`, with the audio filter when given. "-y" replaces
// an output left by an earlier run.
std::vector<std::string> extraction_args(const std::filesystem::path& video, unsigned track,
                                         const std::filesystem::path& output,
                                         const std::optional<std::string>& filter);

// The failure of an extraction that FFmpeg ended with a non-zero code: the
// track counted from 1 and FFmpeg's own error output, trimmed.
std::string extraction_failure_text(unsigned track, std::string_view ffmpeg_errors);
