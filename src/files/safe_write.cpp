#include "files/safe_write.h"

#include "platform/file_io.h"
#include "platform/os_error.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

static constexpr int RENAME_RETRIES = 10;
static constexpr std::chrono::milliseconds RENAME_RETRY_WAIT{200};

std::string write_error_text(const fs::path& target, const std::error_code& error)
{
    const std::u8string path = target.u8string();
    // No space before this colon, unlike the program's other composed texts.
    return "Écriture de " + std::string(path.begin(), path.end()) + ": " + os_error_text(error);
}

std::expected<void, std::error_code> rename_with_retries(const fs::path& from, const fs::path& to)
{
    for (int retries = 0;; ++retries) {
        std::error_code error;
        fs::rename(from, to, error);
        if (!error)
            return {};
        if (retries == RENAME_RETRIES || is_not_found_error(error))
            return std::unexpected(error);
        std::this_thread::sleep_for(RENAME_RETRY_WAIT);
    }
}

fs::path safe_write_temporary_path(const fs::path& target)
{
    fs::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

std::expected<void, std::error_code> write_file_safely(const fs::path& target, std::string_view bytes,
                                                       FileAccess access)
{
    fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return std::unexpected(error);
    }

    // Always a new file: a link left at the temporary name (to a user's
    // file, or out of the folder) is removed, never written through.
    const fs::path temporary = safe_write_temporary_path(target);
    auto written = write_new_file_to_disk(temporary, bytes, access);
    if (written)
        written = rename_with_retries(temporary, target);
    if (!written) {
        // A partial temporary file would hold the disk space that a full
        // disk lacks, and lie beside the target until the next write. Only
        // a file is removed: a folder of that name is not the write's own.
        std::error_code ignored;
        const fs::file_type type = fs::symlink_status(temporary, ignored).type();
        if (type == fs::file_type::regular || type == fs::file_type::symlink)
            fs::remove(temporary, ignored);
        return written;
    }

    // The new content is already whole on the disk and in place; flushing the
    // folder only makes the rename itself survive a power cut. A file system
    // that cannot flush a folder leaves the old or the new file, never an
    // empty one, so its refusal is not worth failing a finished write over.
    (void)flush_folder(folder.empty() ? fs::path(".") : folder);
    return {};
}
