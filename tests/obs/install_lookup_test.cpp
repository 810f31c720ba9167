/*
 * Checks how find_obs picks an OBS executable. It tries a custom absolute path that names a
 * regular file first, then the configured managed copy under data/obs/<version>, then the newest
 * managed copy, and last a standard installation whose root holds portable_mode.txt. The fixture
 * builds copies and a standard installation inside a TempFolder. The table cases pass settings, an
 * optional data folder and an optional standard path, and compare the whole ObsInstall: path and
 * origin. Other tests fix how newest_managed_obs orders folder names and which folders
 * managed_obs_entry accepts.
 */
#include "obs/install_lookup.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ObsLookup : public ::testing::Test {
protected:
    // Managed copies sit at data()/obs/<name>, which is the layout find_obs and newest_managed_obs
    // scan.
    fs::path data() const { return temp.path() / "data"; }
    fs::path copy(const std::string& name) const { return data() / "obs" / name; }

    // A copy folder with its executable (or only the folder).
    fs::path make_copy(const std::string& name, bool with_exe = true) const
    {
        // The bin/64bit folder is made even when with_exe is false. The copy folder then exists
        // without an executable, and the lookup must skip that case.
        fs::create_directories(copy(name) / "bin" / "64bit");
        if (with_exe)
            write_file_text(obs_exe_path(copy(name)), "exe");
        // The executable path is returned even when no file was written, so it can be compared
        // with what find_obs reports.
        return obs_exe_path(copy(name));
    }

    // A standard installation whose root may carry the portable marker.
    fs::path make_standard(bool portable) const
    {
        fs::path root = temp.path() / "programs" / "obs-studio";
        fs::create_directories(root / "bin" / "64bit");
        write_file_text(obs_exe_path(root), "exe");
        // The empty marker at the root is the only difference between a usable standard
        // installation and an ignored one.
        if (portable)
            write_file_text(root / "portable_mode.txt", "");
        return obs_exe_path(root);
    }

    TempFolder temp;
};

// A managed origin keeps the folder name verbatim as its version, for example "31.0.0-rc1".
ObsOrigin managed(const std::string& version)
{
    return {ObsOrigin::Kind::Managed, version};
}

// Origins other than Managed carry an empty version.
const ObsOrigin CUSTOM{ObsOrigin::Kind::Custom, {}};
const ObsOrigin STANDARD{ObsOrigin::Kind::ProgramFiles, {}};
const ObsOrigin NOT_FOUND{ObsOrigin::Kind::NotFound, {}};

} // namespace

TEST_F(ObsLookup, TakesTheFirstUsablePlaceInItsOrder)
{
    // The custom setting names the executable file itself, so no bin/64bit layout is needed around
    // it.
    const fs::path custom = temp.path() / "own" / "obs64";
    fs::create_directories(custom.parent_path());
    write_file_text(custom, "exe");
    const fs::path v30 = make_copy("30.2.3");
    const fs::path v31 = make_copy("31.0.0");
    const fs::path rc = make_copy("31.0.0-rc1");
    const fs::path portable_standard = make_standard(true);

    struct Case {
        const char* what;
        std::optional<fs::path> custom_obs;
        std::optional<std::string> obs_version;
        bool with_data;
        std::optional<fs::path> standard;
        ObsInstall expected;
    };
    // When the custom path is skipped and no version is configured, the newest copy wins. Here
    // 31.0.0 beats 30.2.3, and "31.0.0-rc1" never competes because it is not all numbers. Without
    // a data folder the configured "31.0.0" is ignored and the portable standard installation is
    // found.
    const Case cases[] = {
        {"the custom executable wins even over a newer copy", custom, "31.0.0", true, portable_standard,
         {custom, CUSTOM}},
        {"a custom folder is skipped", custom.parent_path(), std::nullopt, true, std::nullopt,
         {v31, managed("31.0.0")}},
        {"a relative custom path is skipped", fs::path("own/obs64"), std::nullopt, true, std::nullopt,
         {v31, managed("31.0.0")}},
        {"a missing custom file is skipped", temp.path() / "nothing", std::nullopt, true, std::nullopt,
         {v31, managed("31.0.0")}},
        {"the configured version comes before the newest", std::nullopt, "30.2.3", true, std::nullopt,
         {v30, managed("30.2.3")}},
        {"a configured version is a plain folder name", std::nullopt, "31.0.0-rc1", true, std::nullopt,
         {rc, managed("31.0.0-rc1")}},
        {"a deleted configured copy gives the newest", std::nullopt, "29.1.0", true, std::nullopt,
         {v31, managed("31.0.0")}},
        {"without a data folder only the custom and standard places count", std::nullopt, "31.0.0", false,
         portable_standard, {portable_standard, STANDARD}},
        {"nothing usable", std::nullopt, std::nullopt, false, std::nullopt, {std::nullopt, NOT_FOUND}},
    };
    for (const Case& c : cases) {
        const ObsLookupSettings settings{c.custom_obs, c.obs_version};
        // Passing nullopt instead of data() turns off both the configured-copy and the newest-copy
        // lookups.
        std::optional<fs::path> data_dir = c.with_data ? std::optional<fs::path>(data()) : std::nullopt;
        EXPECT_EQ(find_obs(settings, data_dir, c.standard), c.expected) << c.what;
    }
}

TEST_F(ObsLookup, TheStandardInstallationComesLastAndOnlyAsAPortableCopy)
{
    const ObsLookupSettings none;
    const fs::path ordinary = make_standard(false);
    // The ordinary installation's executable exists, but without the marker the result is
    // NotFound.
    EXPECT_EQ(find_obs(none, data(), ordinary), (ObsInstall{std::nullopt, NOT_FOUND}));

    const fs::path portable = make_standard(true);
    EXPECT_EQ(find_obs(none, data(), portable), (ObsInstall{portable, STANDARD}));

    const fs::path copy = make_copy("28.0.0");
    // Any managed copy, even the old 28.0.0, wins over the portable standard installation;
    // versions are not compared across kinds.
    EXPECT_EQ(find_obs(none, data(), portable), (ObsInstall{copy, managed("28.0.0")}));

    // A relative standard place is never used.
    EXPECT_EQ(find_obs(none, std::nullopt, fs::path("obs-studio/bin/64bit/obs64")).origin, NOT_FOUND);
}

TEST_F(ObsLookup, NewestCopyComparesNumbersThenNames)
{
    struct Case {
        std::vector<std::string> complete;
        std::vector<std::string> without_exe;
        std::optional<std::string> newest;
    };
    // Folder names are compared by their numbers first. "31.0.0" beats "31.0" because it is longer
    // with an equal prefix, and "31" beats "30.99". Equal numbers fall back to the name, so
    // "31.00" beats "31.0" and "30.1" beats "30.01". A leading '+' is accepted. Names with text,
    // empty parts, a sign '-', spaces, or a value one past the largest 64-bit unsigned number are
    // rejected.
    const Case cases[] = {
        {{"30.2.3", "31.0.0", "31.0", "9.99"}, {}, "31.0.0"},
        {{"30.2.3"}, {"31.0.0"}, "30.2.3"},
        {{"31.0", "31.00"}, {}, "31.00"},
        {{"30.1", "30.01"}, {}, "30.1"},
        {{"+31.0.0", "30.9"}, {}, "+31.0.0"},
        {{"31", "30.99"}, {}, "31"},
        {{"31.0.0-rc1", "1..2", ".5", "5.", "-1", "3 1", "31.0.0.staging", "18446744073709551616"}, {}, std::nullopt},
        {{"18446744073709551615", "2"}, {}, "18446744073709551615"},
        {{}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty tree. In the last case the data folder does not exist at
        // all, and the result is still nullopt.
        fs::remove_all(data());
        for (const std::string& name : c.complete)
            make_copy(name);
        for (const std::string& name : c.without_exe)
            make_copy(name, false);
        EXPECT_EQ(newest_managed_obs(data()), c.newest) << ::testing::PrintToString(c.complete);
    }
}

TEST_F(ObsLookup, ACopyEntryNeedsNumbersAndARegularExecutable)
{
    make_copy("31.1.2");
    // A directory at the executable's path is not a regular file, so 31.1.3 is rejected.
    fs::create_directories(copy("31.1.3") / "bin" / "64bit" / "obs64"); // a folder, not a file
    fs::create_directories(copy("31.1.4") / "bin" / "64bit");
    fs::create_symlink(obs_exe_path(copy("31.1.2")), obs_exe_path(copy("31.1.4"))); // links are followed

    // The entry pairs the parsed numbers with the original folder name.
    EXPECT_EQ(managed_obs_entry(fs::directory_entry(copy("31.1.2"))),
              (ManagedObsEntry{{31, 1, 2}, "31.1.2"}));
    EXPECT_EQ(managed_obs_entry(fs::directory_entry(copy("31.1.3"))), std::nullopt);
    EXPECT_EQ(managed_obs_entry(fs::directory_entry(copy("31.1.4"))), (ManagedObsEntry{{31, 1, 4}, "31.1.4"}));
    // A data folder that does not exist gives nullopt rather than an error.
    EXPECT_EQ(newest_managed_obs(temp.path() / "no-data"), std::nullopt);
}
