#include "tools/install_lock.h"

#include "platform/os_error.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// A file system without locks (NFS without its lock manager) refuses flock:
// the piece is installed unlocked, as before there was a lock. Any other
// failure of the lock stops the installation with the lock file's path.
TEST(InstallOnce, WhereFileLocksAreUnavailableInstallsUnlocked)
{
    TempFolder folder;
    struct Case {
        std::errc error;
        bool installs;
    };
    const Case cases[] = {
        {std::errc::no_lock_available, true},       // ENOLCK
        {std::errc::operation_not_supported, true}, // EOPNOTSUPP
        {std::errc::function_not_supported, true},  // ENOSYS
        {std::errc::permission_denied, false},
        {std::errc::no_space_on_device, false},
    };
    for (const Case& c : cases) {
        const std::error_code error = std::make_error_code(c.error);
        const fs::path model = folder.path() / "modeles" / (error.message() + ".bin");
        int installs = 0;
        auto done = install_once(
            model, model, {}, 10,
            [&]() -> std::expected<void, std::string> {
                ++installs;
                return {};
            },
            [&](const fs::path&, LockWait) -> std::expected<std::optional<FileLock>, std::error_code> {
                return std::unexpected(error);
            });
        EXPECT_EQ(installs, c.installs ? 1 : 0) << error.message();
        if (c.installs) {
            EXPECT_TRUE(done) << done.error();
        } else {
            ASSERT_FALSE(done) << error.message();
            EXPECT_EQ(done.error(), install_lock_path(model).string() + " : " + os_error_text(error));
        }
    }

    // With locks, the real one is held for the installation and gone after it.
    const fs::path model = folder.path() / "modeles" / "modele.bin";
    bool locked_meanwhile = false;
    auto done = install_once(model, model, {}, 10, [&]() -> std::expected<void, std::string> {
        auto other = lock_file(install_lock_path(model), LockWait::No);
        locked_meanwhile = other && !*other;
        return {};
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(locked_meanwhile);
    EXPECT_FALSE(fs::exists(install_lock_path(model)));
}
