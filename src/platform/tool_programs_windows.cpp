/*
 * Windows side: names gain ".exe", files need no execute step, and tools come from release
 * archives, so there are no local folders.
 */
#include "platform/tool_programs.h"

namespace fs = std::filesystem;

std::string program_file_name(std::string_view name)
{
    return std::string(name) + ".exe";
}

std::expected<void, std::error_code> make_program_executable(const fs::path&)
{
    return {};
}

ToolSource native_tool_source()
{
    return ToolSource::ReleaseArchives;
}

std::optional<LocalToolPrograms> local_tool_programs()
{
    return std::nullopt;
}
