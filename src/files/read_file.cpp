#include "files/read_file.h"

#include <fstream>

std::optional<std::string> read_whole_file(const std::filesystem::path& file)
{
    // The stream buffer throws when the read itself fails (a folder opens
    // fine but cannot be read), whatever the stream's exception mask says.
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string bytes;
        char block[16384];
        while (in.read(block, sizeof block) || in.gcount() > 0)
            bytes.append(block, static_cast<size_t>(in.gcount()));
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
