/*
 * Declares the field tables of GitHub's release answers, and each read function hands one of them
 * to read_json. The tables point at one another: a release's assets row points at asset_list_type,
 * which points at asset_type. They therefore stay at file scope and last through every read. The
 * OBS and tool-manager asset readers share one list table, so each pair reads identically.
 */
#include "records/release.h"

namespace {

// Field order is also the array form's order. A missing size stays 0. digest may be missing from
// an object or be null, both giving none, but the array form needs it, so an asset written as an
// array has four elements.
const JsonRecordType<Asset> asset_type{
    "Asset",
    {
        json_field<&Asset::name>("name", json_text, Presence::Required),
        json_field<&Asset::browser_download_url>("browser_download_url", json_text, Presence::Required),
        json_field<&Asset::size>("size", json_u64, Presence::Defaulted),
        json_field<&Asset::digest>("digest", json_optional_text, Presence::OptionalKey),
    }};

const JsonListType<Asset> asset_list_type{asset_type};

const JsonRecordType<ObsRelease> obs_release_type{
    "Release",
    {
        json_field<&ObsRelease::tag_name>("tag_name", json_text, Presence::Required),
        json_field<&ObsRelease::assets>("assets", asset_list_type, Presence::Defaulted),
    }};

// Only assets is known here, so a tag_name in the answer is skipped like any unknown key.
const JsonRecordType<ToolsRelease> tools_release_type{
    "Release",
    {
        json_field<&ToolsRelease::assets>("assets", asset_list_type, Presence::Defaulted),
    }};

const JsonListType<ToolsRelease> tools_release_list_type{tools_release_type};

} // namespace

std::expected<std::vector<Asset>, std::string> deserialize_asset_obs_reader(const ByteSource& source)
{
    return read_json(source, asset_list_type);
}

std::expected<std::vector<Asset>, std::string> deserialize_asset_obs_slice(std::string_view text)
{
    return read_json(text, asset_list_type);
}

std::expected<std::vector<Asset>, std::string> deserialize_asset_tools_reader(const ByteSource& source)
{
    return read_json(source, asset_list_type);
}

std::expected<std::vector<Asset>, std::string> deserialize_asset_tools_slice(std::string_view text)
{
    return read_json(text, asset_list_type);
}

std::expected<ObsRelease, std::string> deserialize_obs_release_reader(const ByteSource& source)
{
    return read_json(source, obs_release_type);
}

std::expected<ObsRelease, std::string> deserialize_obs_release_slice(std::string_view text)
{
    return read_json(text, obs_release_type);
}

std::expected<ToolsRelease, std::string> deserialize_tools_release_reader(const ByteSource& source)
{
    return read_json(source, tools_release_type);
}

std::expected<ToolsRelease, std::string> deserialize_tools_release_slice(std::string_view text)
{
    return read_json(text, tools_release_type);
}

std::expected<std::vector<ToolsRelease>, std::string> deserialize_tools_release_list_reader(const ByteSource& source)
{
    return read_json(source, tools_release_list_type);
}

std::expected<std::vector<ToolsRelease>, std::string> deserialize_tools_release_list_slice(std::string_view text)
{
    return read_json(text, tools_release_list_type);
}
