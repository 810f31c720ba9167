/*
 * Checks a path's metadata for a regular file; any error counts as no.
 */
#include "files/file_presence.h"

namespace fs = std::filesystem;

bool is_existing_regular_file(const fs::path& path)
{
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && fs::is_regular_file(status);
}
