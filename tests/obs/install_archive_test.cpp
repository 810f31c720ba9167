/*
 * Exercises the handling of a portable OBS copy's archive. extract_obs_archive unpacks a zip into
 * a staging folder under per-entry and total size caps and refuses paths that leave it.
 * activate_obs_copy turns an archive into the final copy, and clean_obs_folder prunes the obs
 * folder while sparing what is in use or recent.
 */
#include "obs/install_archive.h"

#include "obs/install_lookup.h"
#include "platform/process.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

#include <chrono>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string UNSAFE = "Chemin dangereux dans l'archive : installation annulée.";
const std::string TOO_LARGE = "L'archive est anormalement volumineuse : installation annulée.";
// The executable's path inside an archive; extraction needs it at exactly this place and refuses
// it under a top folder.
const std::string EXE = "bin/64bit/" + std::string(obs_executable_file_name());

class ObsArchive : public ::testing::Test {
protected:
    fs::path archive() const { return temp.path() / "31.1.2.download.zip"; }
    fs::path staging() const { return temp.path() / "obs" / "31.1.2.staging"; }
    fs::path target() const { return temp.path() / "obs" / "31.1.2"; }

    // Removing and recreating staging first gives each call an empty folder, so a loop over cases
    // only sees the latest extraction.
    std::expected<void, std::string> extract(const std::vector<ZipEntry>& entries, ExtractionLimits limits = {})
    {
        write_zip(archive(), entries);
        fs::remove_all(staging());
        fs::create_directories(staging());
        return extract_obs_archive(archive(), staging(), limits);
    }

    TempFolder temp;
};

// Every file under the folder, as relative paths.
std::vector<std::string> files_under(const fs::path& folder)
{
    // Only regular files are listed, so empty folders need their own checks; sorting makes the
    // comparison independent of directory order.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST_F(ObsArchive, UnpacksFilesAndFolders)
{
    // Dot segments that stay inside resolve in place, so a/../b.txt lands as b.txt and ./x.txt as
    // x.txt, while names ending in a slash become folders.
    auto extracted = extract({{"bin/", ""},
                              {EXE, "exe"},
                              {"data/obs-studio/", ""},
                              {"obs-plugins/64bit/plugin.dll", std::string(300000, 'p')},
                              {"a/../b.txt", "b"},
                              {"./x.txt", "x"},
                              {"empty/", ""}});
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(files_under(staging()),
              (std::vector<std::string>{"b.txt", EXE, "obs-plugins/64bit/plugin.dll", "x.txt"}));
    EXPECT_EQ(read_file_text(staging() / "obs-plugins/64bit/plugin.dll"), std::string(300000, 'p'));
    EXPECT_TRUE(fs::is_directory(staging() / "data" / "obs-studio"));
    EXPECT_TRUE(fs::is_directory(staging() / "empty"));
}

TEST_F(ObsArchive, StopsAtUnsafeNamesWithoutWritingOutside)
{
    const std::string names[] = {"../evil.dll", "/evil.dll", "C:\\evil.dll", "a\\..\\..\\evil.dll", "c:evil.dll",
                                 "..\\evil.dll"};
    for (const std::string& name : names) {
        auto extracted = extract({{EXE, "exe"}, {name, "evil"}});
        EXPECT_EQ(extracted ? std::string("success") : extracted.error(), UNSAFE) << name;
    }
    // Each case fails after the executable entry was written, yet across all six names only the
    // zip and that executable exist under the temporary folder.
    EXPECT_EQ(files_under(temp.path()), (std::vector<std::string>{"31.1.2.download.zip", "obs/31.1.2.staging/" + EXE}));
}

TEST_F(ObsArchive, RefusesArchivesThatAreNotUsable)
{
    auto missing = extract_obs_archive(temp.path() / "absent.zip", temp.path());
    // A missing archive reports the system's own error text, while a file that is not a zip is
    // reported as unreadable.
    EXPECT_EQ(missing ? std::string("success") : missing.error(), "No such file or directory (os error 2)");

    write_file_text(temp.path() / "text.zip", "not an archive at all");
    auto garbage = extract_obs_archive(temp.path() / "text.zip", temp.path());
    EXPECT_EQ(garbage ? std::string("success") : garbage.error(), "Archive d'OBS illisible : Not a zip archive");

    auto nested = extract({{"OBS-31/" + EXE, "exe"}});
    EXPECT_EQ(nested ? std::string("success") : nested.error(), "L'archive ne contient pas obs64.exe.");

    // A damaged entry is found by its CRC when its end is read.
    write_zip(archive(), {{EXE, "exe"}, {"data/locale.ini", "DAMAGED-CONTENT-MARKER", true}});
    damage_file(archive(), "DAMAGED-CONTENT-MARKER");
    auto damaged = extract_obs_archive(archive(), staging());
    // The error names the entry being extracted when the damage is found.
    EXPECT_EQ(damaged ? std::string("success") : damaged.error(), "Extraction de data/locale.ini : CRC error");
}

TEST_F(ObsArchive, CapsEachEntryAndTheTotal)
{
    // Each entry must stay strictly below 1000, while a total equal to 3000 passes. So 999 + 999 +
    // 999 + 3 = 3000 is accepted, and 900 × 3 + 500 = 3200 is not.
    const ExtractionLimits limits{1000, 3000};
    struct Case {
        const char* what;
        std::vector<uint64_t> sizes;
        bool accepted;
    };
    const Case cases[] = {
        {"an entry just under the cap", {999}, true},
        {"an entry of exactly the cap", {1000}, false},
        {"an entry far over the cap", {50000}, false},
        {"a total of exactly the cap", {999, 999, 999, 3}, true},
        {"a total over the cap", {900, 900, 900, 500}, false},
    };
    // After the loop, staging holds the last case, where data/3 is the entry on which the total
    // first passes 3000 (2700 + 500).
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries{{EXE, ""}};
        for (size_t i = 0; i < c.sizes.size(); ++i)
            entries.push_back({"data/" + std::to_string(i), std::string(c.sizes[i], 'z')});
        auto extracted = extract(entries, limits);
        if (c.accepted)
            EXPECT_TRUE(extracted) << c.what << ": " << extracted.error();
        else
            EXPECT_EQ(extracted ? std::string("success") : extracted.error(), TOO_LARGE) << c.what;
    }
    // Bombs never get far: nothing beyond the cap reaches the disk.
    EXPECT_LE(fs::file_size(staging() / "data" / "3"), 1000u);
}

TEST_F(ObsArchive, ActivationMarksTheCopyAndReplacesABrokenOne)
{
    // The archive ships its own portable_mode.txt, yet the activated copy's marker is empty, so
    // activation writes its own empty marker over it.
    write_zip(archive(), {{EXE, "new"}, {"portable_mode.txt", "from the archive"}});
    fs::create_directories(target() / "bin");
    write_file_text(target() / "leftover.txt", "old");
    fs::create_directories(staging());
    write_file_text(staging() / "stale.txt", "stale");

    // Activation unpacks the archive itself. The stale file in staging and the leftover in the old
    // target are both gone, and staging no longer exists once it returns.
    auto activated = activate_obs_copy(archive(), staging(), target());
    ASSERT_TRUE(activated) << activated.error();
    EXPECT_EQ(files_under(target()), (std::vector<std::string>{EXE, "portable_mode.txt"}));
    EXPECT_EQ(read_file_text(target() / "portable_mode.txt"), "");
    EXPECT_EQ(read_file_text(obs_exe_path(target())), "new");
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ObsArchive, CleaningKeepsTheCopyInUseAndRecentWorkingFiles)
{
    const fs::path obs = temp.path() / "obs";
    auto make_folder = [&](const std::string& name) {
        fs::create_directories(obs / name / "bin");
        write_file_text(obs / name / "bin" / "f", "x");
    };
    auto age = [&](const std::string& name, std::chrono::seconds by) {
        fs::last_write_time(obs / name, fs::file_time_type::clock::now() - by);
    };
    make_folder("30.2.3");
    make_folder("31.1.2");
    make_folder("31.1.2.staging");
    age("31.1.2.staging", 10min);
    write_file_text(obs / "30.2.3.download.zip", "old archive");
    age("30.2.3.download.zip", 48h);
    write_file_text(obs / "31.1.2.download.part", "future");
    // A negative age gives a write time in the future.
    age("31.1.2.download.part", -1h);
    write_file_text(obs / "29.0.0.download.part", "old");
    age("29.0.0.download.part", 2h);
    write_file_text(obs / "notes.txt", "notes");
    fs::create_directories(temp.path() / "elsewhere");
    write_file_text(temp.path() / "elsewhere" / "keep.txt", "keep");
    fs::create_directory_symlink(temp.path() / "elsewhere", obs / "link");

    // With 31.1.2 in use, only its folder, its ten-minute-old staging folder and its download part
    // survive. The other copy, the 48-hour-old zip, another version's two-hour-old part, the loose
    // notes and the symbolic link are removed, while the link's target keeps its file.
    clean_obs_folder(temp.path(), "31.1.2");

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(obs))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"31.1.2", "31.1.2.download.part", "31.1.2.staging"}));
    EXPECT_EQ(read_file_text(temp.path() / "elsewhere" / "keep.txt"), "keep");

    clean_obs_folder(temp.path() / "nothing", "31.1.2"); // no obs folder: nothing happens
}

TEST_F(ObsArchive, CleaningSparesACopyWhoseObsIsRunning)
{
    const fs::path copy = temp.path() / "obs" / "30.0.0";
    const fs::path exe = obs_exe_path(copy);
    fs::create_directories(exe.parent_path());
    // Copying the helper program to the executable's path gives a running process whose image is
    // that copy.
    fs::copy_file(MORVELA_TEST_HELPER, exe);
    auto running = spawn_process(exe, {"sleep", "20000"});
    ASSERT_TRUE(running) << running.error();
    // Polls up to 200 times at 10 ms, about two seconds, until the process can be found by its
    // executable path.
    for (int i = 0; i < 200 && find_processes_by_exe(exe).empty(); ++i)
        std::this_thread::sleep_for(10ms);

    // While the process runs, the outdated 30.0.0 copy is spared; once the process is killed and
    // reaped, the same call removes the whole folder.
    clean_obs_folder(temp.path(), "31.1.2");
    EXPECT_TRUE(fs::exists(exe));

    running->kill();
    running->wait();
    clean_obs_folder(temp.path(), "31.1.2");
    EXPECT_FALSE(fs::exists(copy));
}
