#include "files/read_file.h"

#include "platform/file_io.h"

#include <exception>

std::optional<std::string> read_whole_file(const std::filesystem::path& file)
{
    try {
        auto bytes = read_regular_file(file);
        if (!bytes)
            return std::nullopt;
        return std::move(*bytes);
    } catch (const std::exception&) { // a file too big to hold in memory
        return std::nullopt;
    }
}
