/*
 * Lets only one copy of the program install a piece at a time. install_once first checks the
 * present file and creates the parent folder. It then tries the lock without waiting; if another
 * holder has it, it reports (0, total) and blocks until the lock is free. Once the lock is taken,
 * the present file is checked again, so a waiter installs nothing the holder already finished.
 */
#include "tools/install_lock.h"

#include "files/file_presence.h"
#include "platform/file_lock.h"
#include "tools/error_texts.h"

namespace fs = std::filesystem;

fs::path install_lock_path(const fs::path& final_item)
{
    fs::path lock = final_item;
    // Only the last extension is swapped: models/a.bin gives models/a.lock, and a folder named llm
    // gives llm.lock.
    lock.replace_extension("lock");
    return lock;
}

bool locks_unavailable(const std::error_code& error)
{
    return error == std::errc::no_lock_available || error == std::errc::operation_not_supported ||
           error == std::errc::function_not_supported;
}

std::expected<void, std::string> install_once(const fs::path& final_item, const fs::path& present_file,
                                              const DownloadProgressCallback& waiting, uint64_t total,
                                              const std::function<std::expected<void, std::string>()>& install,
                                              const LockTaker& take_lock)
{
    if (is_existing_regular_file(present_file))
        return {};

    const fs::path parent = final_item.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            return std::unexpected(path_error_text(parent, error));
    }
    const fs::path lock_path = install_lock_path(final_item);
    auto lock = take_lock(lock_path, LockWait::No);
    // An empty optional means the first attempt found the lock taken; only then is the waiting
    // callback fired and the blocking attempt made.
    if (lock && !*lock) {
        if (waiting)
            waiting(0, total);
        lock = take_lock(lock_path, LockWait::Yes);
    }
    if (!lock && locks_unavailable(lock.error()))
        return install();
    if (!lock)
        return std::unexpected(path_error_text(lock_path, lock.error()));

    // The holder we waited for has installed it.
    if (is_existing_regular_file(present_file))
        return {};
    // lock is still in scope here, so the FileLock taken above is held while install runs.
    return install();
}
