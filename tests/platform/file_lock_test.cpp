#include "platform/file_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Whether the kernel lists a holder blocked on the file's lock (a "->" line
// of /proc/locks naming its inode).
bool someone_waits_on(const fs::path& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST(FileLock, ExcludesEveryOtherTakerUntilReleasedAndLeavesNoFile)
{
    TempFolder folder;
    const fs::path path = folder.path() / "piece.lock";
    auto first = lock_file(path, LockWait::No);
    ASSERT_TRUE(first && *first);
    EXPECT_TRUE(fs::exists(path));
    auto busy = lock_file(path, LockWait::No);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(*busy);

    // A move hands the lock over without releasing it.
    FileLock held = std::move(**first);
    EXPECT_FALSE((*first)->is_held());
    EXPECT_FALSE(*lock_file(path, LockWait::No));

    // A waiter blocked on the file gets the lock once it is released, and
    // holds it on the file that is named then: nobody else gets it meanwhile.
    std::promise<void> waiter_holds;
    std::promise<void> waiter_may_go;
    std::jthread waiter([&] {
        auto lock = lock_file(path, LockWait::Yes);
        EXPECT_TRUE(lock && *lock);
        waiter_holds.set_value();
        waiter_may_go.get_future().wait();
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool saw_waiter = false;
    while (!(saw_waiter = someone_waits_on(path)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Released only once the waiter is blocked on the old file, so that it
    // must notice the file's removal and take the lock again on a new one.
    EXPECT_TRUE(saw_waiter) << "the waiter never showed in /proc/locks";
    held.release();
    EXPECT_FALSE(held.is_held());
    waiter_holds.get_future().wait();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(*lock_file(path, LockWait::No));
    waiter_may_go.set_value();
    waiter.join();
    EXPECT_FALSE(fs::exists(path));

    auto missing_folder = lock_file(folder.path() / "absent" / "x.lock", LockWait::No);
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), std::errc::no_such_file_or_directory);
}
