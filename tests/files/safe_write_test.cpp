#include "files/safe_write.h"

#include "obs/obs_settings.h"
#include "platform/file_io.h"
#include "platform/os_error.h"
#include "session/session.h"
#include "settings/config.h"

#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// A folder with a file in it: a file can never be renamed over it, not even
// by root, so every attempt fails the way a locked target does.
void make_blocking_folder(const fs::path& path)
{
    fs::create_directories(path);
    write_file_text(path / "ancien", "old");
}

} // namespace

TEST(SafeWrite, CreatesMissingParentsAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    const fs::path target = temp.path() / "x" / "y" / "z.json";
    ASSERT_TRUE(write_file_safely(target, "first"));
    EXPECT_EQ(read_file_text(target), "first");
    ASSERT_TRUE(write_file_safely(target, std::string_view("sec\0nd", 6)));
    EXPECT_EQ(read_file_text(target), std::string("sec\0nd", 6));
    EXPECT_FALSE(fs::exists(temp.path() / "x" / "y" / "z.json.tmp"));
}

TEST(SafeWrite, OverwritesAStaleTemporaryFile)
{
    TempFolder temp;
    const fs::path target = temp.path() / "z.json";
    write_file_text(temp.path() / "z.json.tmp", std::string(10000, 'x'));
    ASSERT_TRUE(write_file_safely(target, "new"));
    EXPECT_EQ(read_file_text(target), "new");
    EXPECT_FALSE(fs::exists(temp.path() / "z.json.tmp"));
}

// A link left at the temporary name, to a user's file or out of the folder:
// the write makes a new file, the user's file keeps its bytes, nothing lands
// at a link's target, and the target ends a regular file with the mode of
// any file the program makes.
TEST(SafeWrite, ALinkAtTheTemporaryNameIsNeverWrittenThrough)
{
    enum class Link { Hard, Symbolic, SymbolicToNothing };
    struct Case {
        std::string name;
        Link link;
    };
    const std::vector<Case> cases = {
        {"hard link to a user's file", Link::Hard},
        {"symbolic link to a user's file", Link::Symbolic},
        {"symbolic link to a name that does not exist", Link::SymbolicToNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path elsewhere = temp.path() / "ailleurs";
        fs::create_directories(elsewhere);
        const fs::path users_file = elsewhere / "notes.txt";
        const fs::path nothing = elsewhere / "rien.txt";
        write_file_text(users_file, "à garder");
        const fs::path ordinary = temp.path() / "ordinaire"; // made by the plain write
        ASSERT_TRUE(write_file_to_disk(ordinary, ""));

        const fs::path target = temp.path() / "dossier" / "z.json";
        fs::create_directories(target.parent_path());
        const fs::path temporary = safe_write_temporary_path(target);
        switch (c.link) {
        case Link::Hard:
            fs::create_hard_link(users_file, temporary);
            break;
        case Link::Symbolic:
            fs::create_symlink(users_file, temporary);
            break;
        case Link::SymbolicToNothing:
            fs::create_symlink(nothing, temporary);
            break;
        }

        auto written = write_file_safely(target, "nouveau");
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(read_file_text(users_file), "à garder");
        EXPECT_EQ(fs::hard_link_count(users_file), 1u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(nothing)));
        EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
        EXPECT_EQ(read_file_text(target), "nouveau");
        EXPECT_EQ(fs::status(target).permissions(), fs::status(ordinary).permissions());
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

TEST(SafeWrite, OwnerOnlyFilesAreNeverReadableByOthers)
{
    TempFolder temp;
    const fs::path target = temp.path() / "secret.json";
    write_file_text(target, "old");
    fs::permissions(target, fs::perms::all);
    // A stale temporary file readable by all must not pass its rights on.
    write_file_text(temp.path() / "secret.json.tmp", "stale");
    fs::permissions(temp.path() / "secret.json.tmp", fs::perms::all);

    ASSERT_TRUE(write_file_safely(target, "new", FileAccess::OwnerOnly));
    EXPECT_EQ(read_file_text(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(SafeWrite, PersistentRenameFailureKeepsOldTargetAndRemovesTheTemporary)
{
    TempFolder temp;
    const fs::path target = temp.path() / "z.json";
    make_blocking_folder(target);

    auto start = Clock::now();
    auto written = write_file_safely(target, "new");
    auto elapsed = since(start);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::is_a_directory) << written.error().message();
    // 11 attempts with 10 waits of 200 ms.
    EXPECT_GE(elapsed, milliseconds(2000));
    EXPECT_LT(elapsed, milliseconds(3500));
    EXPECT_FALSE(fs::exists(temp.path() / "z.json.tmp"));
    EXPECT_EQ(read_file_text(target / "ancien"), "old");
}

// A disk full to the last byte: the failed write leaves the old target and
// no temporary file taking up space; once there is room, it goes through.
TEST(SafeWrite, FullDiskKeepsTheOldTargetAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    auto disk = SmallDisk::mount(temp.path() / "disque", 256 * 1024);
    if (!disk)
        GTEST_SKIP() << disk.error();
    const fs::path target = temp.path() / "disque" / "z.json";
    ASSERT_TRUE(write_file_safely(target, "old"));
    disk->fill();
    auto written = write_file_safely(target, std::string(64 * 1024, 'n'));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::no_space_on_device) << written.error().message();
    EXPECT_EQ(read_file_text(target), "old");
    EXPECT_FALSE(fs::exists(temp.path() / "disque" / "z.json.tmp"));
    disk->release();
    ASSERT_TRUE(write_file_safely(target, "new"));
    EXPECT_EQ(read_file_text(target), "new");
}

TEST(SafeWrite, RenameSucceedsOnceTheTargetIsFreed)
{
    TempFolder temp;
    const fs::path source = temp.path() / "source";
    const fs::path target = temp.path() / "target";
    write_file_text(source, "new");
    make_blocking_folder(target);

    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(500));
        fs::remove_all(target);
    });
    auto start = Clock::now();
    auto renamed = rename_with_retries(source, target);
    auto elapsed = since(start);
    release.join();

    ASSERT_TRUE(renamed) << renamed.error().message();
    EXPECT_EQ(read_file_text(target), "new");
    EXPECT_GE(elapsed, milliseconds(400));
    EXPECT_LT(elapsed, milliseconds(1500));
}

TEST(SafeWrite, MissingSourceFailsWithoutWaiting)
{
    TempFolder temp;
    write_file_text(temp.path() / "fichier", "x");
    struct Case {
        fs::path source;
        std::errc expected;
    };
    const Case cases[] = {
        {temp.path() / "disparu.tmp", std::errc::no_such_file_or_directory},
        {temp.path() / "fichier" / "disparu.tmp", std::errc::not_a_directory},
    };
    for (const Case& c : cases) {
        auto start = Clock::now();
        auto renamed = rename_with_retries(c.source, temp.path() / "cible");
        EXPECT_LT(since(start), milliseconds(150)) << c.source;
        ASSERT_FALSE(renamed);
        EXPECT_EQ(renamed.error(), c.expected) << c.source;
    }
}

// The settings file, OBS's files and the session file each report a failed
// write with the one sentence whose colon, unlike the program's other composed
// texts, has no space before it.
TEST(SafeWrite, EveryWriterReportsAFailureAsEcritureDePathColonError)
{
    TempFolder temp;
    SessionRecord session;
    session.name = "cours";
    session.started_at = "2025-03-01T09:00:00+01:00";
    struct Case {
        std::string writer;
        fs::path target;
        std::function<std::expected<void, std::string>()> write;
    };
    const std::vector<Case> cases = {
        {"save_config", temp.path() / "data" / "config.json",
         [&] { return save_config(default_config(), temp.path() / "data"); }},
        {"write_obs_file", temp.path() / "obs" / "global.ini",
         [&] { return write_obs_file(temp.path() / "obs" / "global.ini", "[General]\n"); }},
        {"write_session_file", temp.path() / "jour" / "cours.session.json",
         [&] { return write_session_file(temp.path() / "jour", session); }},
    };
    for (const Case& c : cases) {
        // A folder in place of the temporary file makes the write fail.
        fs::create_directories(safe_write_temporary_path(c.target) / "x");
        auto written = c.write();
        ASSERT_FALSE(written) << c.writer;
        EXPECT_EQ(written.error(), "Écriture de " + c.target.string() + ": " + os_error_text(EISDIR))
            << c.writer;
    }
}
