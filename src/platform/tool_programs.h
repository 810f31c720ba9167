// The external programs the tool manager installs under <data>/outils, as
// this system names and obtains them.
//
// On Windows, FFmpeg, whisper.cpp and llama.cpp come from their publishers'
// release archives. They publish none for Linux, so there the program's
// copies are made from programs on the machine: Debian's ffmpeg and ffprobe,
// and whisper-cli and llama-completion built once for this computer by the
// project's scripts/build-tools. The folder layout under "outils" is the
// same either way; only the file names lose ".exe".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// A program's file name from its bare name: "ffmpeg.exe" on Windows,
// "ffmpeg" on Linux.
std::string program_file_name(std::string_view name);

// Lets the file be run (Linux: adds the execute bits where the read bits
// are; Windows: nothing to do). Links are not followed.
[[nodiscard]] std::expected<void, std::error_code> make_program_executable(const std::filesystem::path& file);

// Where the program's tools come from on this system.
enum class ToolSource : unsigned char {
    ReleaseArchives, // looked up and downloaded as published
    LocalPrograms,   // copied from the programs of local_tool_programs()
};
ToolSource native_tool_source();

// Where LocalPrograms are found.
struct LocalToolPrograms {
    std::filesystem::path ffmpeg_dir; // holds ffmpeg and ffprobe (Debian's /usr/bin)
    std::filesystem::path build_dir;  // holds whisper-cli and llama-completion (scripts/build-tools)
};

// The places above: /usr/bin, and the bin folder of scripts/build-tools'
// cache ($MORVELA_TOOLS_CACHE, else $XDG_CACHE_HOME/morvela/tools, else
// ~/.cache/morvela/tools). Nothing when no home folder is known.
std::optional<LocalToolPrograms> local_tool_programs();

// The command a user runs to make the local build.
inline constexpr std::string_view LOCAL_BUILD_COMMAND = "scripts/build-tools";
