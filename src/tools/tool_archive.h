// Installing one tool folder under <data>/outils (ffmpeg, whisper, llm) as a
// unit: the installed folder is either the previous copy or the complete new
// one, never a mix.
//
//     auto done = install_tool_archive(asset, tools_dir, "whisper", TopFolder::Drop,
//                                      "whisper.cpp (reconnaissance vocale)", sink);
//
// From a release archive: the asset's "sha256:" digest is required before
// anything is fetched; the archive is downloaded to <F>.download.zip through
// download_file, extracted into <F>.staging, and swapped in as <F>. From
// programs on the machine (Linux): the files are copied into <F>.staging and
// swapped in the same way. Blocks the calling thread; reads no cancel flag.
#pragma once

#include "platform/tool_programs.h"
#include "records/release.h"
#include "tools/archive.h"
#include "tools/checked_download.h"
#include "tools/http.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an installation depends on beyond the data folder. Production uses
// the defaults; tests point the services at a local server, shrink the
// limits and choose the source.
struct ToolsSetup {
    ServiceAddresses addresses;
    ExtractionLimits limits;
    std::chrono::milliseconds stall_limit{std::chrono::seconds(30)};
    ToolSource source = native_tool_source();
    std::optional<LocalToolPrograms> local = local_tool_programs();
};

// The tool manager's client for these services.
HttpClientSettings tools_client(const ToolsSetup& setup, OverallLimit limit);

// The programs of a tool folder that get their execute bit, as paths inside it.
std::vector<std::filesystem::path> tool_folder_programs(std::string_view folder);

[[nodiscard]] std::expected<void, std::string> install_tool_archive(const Asset& asset,
                                                                    const std::filesystem::path& tools_dir,
                                                                    std::string_view folder, TopFolder top_folder,
                                                                    std::string_view label, const DownloadSink& sink,
                                                                    const ToolsSetup& setup = {});

// Unpacks the archive into the staging folder (which must exist) with the
// tools' texts and the given limits, then makes `programs` executable.
[[nodiscard]] std::expected<void, std::string> extract_tool_archive(
    const std::filesystem::path& archive, const std::filesystem::path& staging, TopFolder top_folder,
    const ExtractionLimits& limits = {}, const std::vector<std::filesystem::path>& programs = {});

// Removes whatever is at the destination (a link itself, never its target;
// failure: "Ancienne copie verrouillée : <error>"), then renames the staging
// folder to it.
[[nodiscard]] std::expected<void, std::string> replace_tool_folder(const std::filesystem::path& destination,
                                                                   const std::filesystem::path& staging);

// One program copied from the machine: where it is, and its name in the folder.
struct LocalProgram {
    std::filesystem::path source;
    std::filesystem::path place; // relative to the installed folder
};

// Installs the programs as <tools>/<folder> through <folder>.staging,
// reporting the bytes copied under the label (at most once per MiB, and at
// the total). A missing source gives `missing_text`.
[[nodiscard]] std::expected<void, std::string> install_local_programs(const std::vector<LocalProgram>& programs,
                                                                      const std::filesystem::path& tools_dir,
                                                                      std::string_view folder,
                                                                      std::string_view label,
                                                                      const DownloadSink& sink,
                                                                      const std::string& missing_text);
