// Installing the local AI engine before an AI formatting: llama.cpp's
// llama-completion and the Qwen3-4B language model, each only when absent.
//
//     auto engine = ensure_summary_engine(data_dir, sink);
//     if (!engine) return fail(engine.error());
//
// Nothing is looked up: the llama.cpp archive (a pinned build) and the model
// have fixed addresses, sizes and digests; on Linux llama-completion comes
// from the local build instead (platform/tool_programs.h). Runs on the AI
// job's thread and blocks it (the model alone is 2.5 GB); reads no cancel
// flag.
#pragma once

#include "tools/catalogue.h"
#include "tools/checked_download.h"
#include "tools/tool_archive.h"

#include <expected>
#include <filesystem>
#include <string>

// The pinned llama.cpp archive as a release asset.
Asset llama_archive_asset(const ServiceAddresses& addresses);

[[nodiscard]] std::expected<SummaryEnginePaths, std::string> ensure_summary_engine(
    const std::filesystem::path& data_dir, const DownloadSink& sink, const ToolsSetup& setup = {});
