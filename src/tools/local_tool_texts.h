// The sentences for a program the Linux installation copies from the
// machine but cannot find there.
#pragma once

#include <filesystem>
#include <string>

// Debian's FFmpeg is missing: names the package that brings it.
std::string missing_system_ffmpeg_text(const std::filesystem::path& expected);
// The local build of whisper-cli or llama-completion is missing: names the
// command that makes it.
std::string missing_local_build_text(const std::string& program);
