// GitHub's release records, as the program reads them from the REST API's
// answers: the OBS lookup reads the latest OBS Studio release (tag and
// files), the tool manager reads FFmpeg's and whisper.cpp's releases (files
// only). Of each file only its name, download address, size and digest are
// kept; every other key of an answer, at any depth, is skipped.
//
//     auto release = deserialize_obs_release_reader(body_source);
//     if (!release)
//         return std::unexpected("Connexion à internet impossible pour récupérer OBS : " + release.error());
//
// Every reader exists for a byte stream read as it arrives (_reader) and for
// a complete buffer (_slice), with the same results. A failure is the
// English text of records/json_reader.h ("missing field `name` at line 3
// column 5"); callers put their French sentence in front. Limits on the
// size of an answer belong to the callers (wrap the ByteSource).
#pragma once

#include "records/json_reader.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One downloadable file of a release.
struct Asset {
    std::string name;                  // file name, matched by callers against fixed beginnings and endings
    std::string browser_download_url;  // where the file is downloaded from; its form is not checked here
    uint64_t size = 0;                 // announced length in bytes; 0 when the answer gives none
    std::optional<std::string> digest; // "sha256:<hex>" when GitHub gives one; its form is not checked here

    bool operator==(const Asset&) const = default;
};

// A release as the OBS lookup reads it. Names itself "struct Release".
struct ObsRelease {
    std::string tag_name;
    std::vector<Asset> assets; // in the answer's order; empty when the key is absent

    bool operator==(const ObsRelease&) const = default;
};

// A release as the tool manager reads it: files only, any "tag_name" is
// skipped like other unknown keys. Names itself "struct Release" too.
struct ToolsRelease {
    std::vector<Asset> assets;

    bool operator==(const ToolsRelease&) const = default;
};

// A JSON array of assets (the value of "assets"). The OBS and tool-manager
// forms behave the same; each caller uses its own pair.
[[nodiscard]] std::expected<std::vector<Asset>, std::string> deserialize_asset_obs_reader(const ByteSource& source);
[[nodiscard]] std::expected<std::vector<Asset>, std::string> deserialize_asset_obs_slice(std::string_view text);
[[nodiscard]] std::expected<std::vector<Asset>, std::string> deserialize_asset_tools_reader(const ByteSource& source);
[[nodiscard]] std::expected<std::vector<Asset>, std::string> deserialize_asset_tools_slice(std::string_view text);

// A whole answer holding one release.
[[nodiscard]] std::expected<ObsRelease, std::string> deserialize_obs_release_reader(const ByteSource& source);
[[nodiscard]] std::expected<ObsRelease, std::string> deserialize_obs_release_slice(std::string_view text);
[[nodiscard]] std::expected<ToolsRelease, std::string> deserialize_tools_release_reader(const ByteSource& source);
[[nodiscard]] std::expected<ToolsRelease, std::string> deserialize_tools_release_slice(std::string_view text);

// A whole answer holding a list of releases (whisper.cpp's recent releases):
// a JSON array whose elements are each a tool manager's release; any other
// value is "invalid type: {found}, expected a sequence".
[[nodiscard]] std::expected<std::vector<ToolsRelease>, std::string> deserialize_tools_release_list_reader(
    const ByteSource& source);
[[nodiscard]] std::expected<std::vector<ToolsRelease>, std::string> deserialize_tools_release_list_slice(
    std::string_view text);
