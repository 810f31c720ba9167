// Whether a file the program installed or was pointed at is there. Reads
// metadata only, never the content; any thread.
#pragma once

#include <filesystem>

// Whether the path names an existing regular file, links followed. A folder,
// a link to nothing or any error reading the path counts as no.
bool is_existing_regular_file(const std::filesystem::path& path);
