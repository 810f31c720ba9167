// Installing what a transcription needs before it starts: FFmpeg,
// whisper-cli, the chosen speech model and the voice detector, each only
// when absent (a present file is trusted, never fetched or checked again).
//
//     auto tools = ensure_transcription_tools(data_dir, model, [&](DownloadProgress p) { send(p); });
//     if (!tools) return fail(tools.error());   // ready to show; what was installed stays
//
// FFmpeg and whisper.cpp come from their newest suitable GitHub releases, or
// on Linux from the machine (platform/tool_programs.h); the models are
// pinned files. Runs on the transcription job's thread and blocks it for the
// whole installation; reads no cancel flag.
#pragma once

#include "tools/catalogue.h"
#include "tools/checked_download.h"
#include "tools/tool_archive.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The first asset whose name starts with "ffmpeg-n8.1-latest-win64-lgpl-8.",
// ends with ".zip" and does not contain "shared".
std::optional<Asset> choose_ffmpeg_asset(const std::vector<Asset>& assets);
// The first "whisper-bin-x64.zip", releases and their assets in list order.
std::optional<Asset> choose_whisper_asset(const std::vector<ToolsRelease>& releases);

[[nodiscard]] std::expected<TranscriptionToolPaths, std::string> ensure_transcription_tools(
    const std::filesystem::path& data_dir, SpeechModel model, const DownloadSink& sink, const ToolsSetup& setup = {});
