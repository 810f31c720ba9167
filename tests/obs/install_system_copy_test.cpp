/*
 * Tests copy_standard_obs, which copies the system's installed obs into a managed portable copy
 * under data/obs/<version>. It also tests obs_version_from_output, which reads that version from
 * the output of --version. The fixture writes an executable shell script that prints a chosen
 * --version answer. Its copy() helper runs the StandardInstallation source and records every event
 * sent. The tests check the copied files, the single Extracting event, the result on a repeated
 * call, and the French refusals, which leave nothing on disk.
 */
#include "obs/install_system_copy.h"

#include "obs/install_lookup.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ObsSystemCopy : public ::testing::Test {
protected:
    fs::path data() const { return temp.path() / "data"; }

    // A stand-in for the installed OBS: a script that answers --version.
    fs::path fake_obs(const std::string& body) const
    {
        const fs::path path = temp.path() / "usr" / "bin" / "obs";
        fs::create_directories(path.parent_path());
        write_file_text(path, "#!/bin/sh\n" + body + "\n");
        // The execute bits let the copy step run the script for --version.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        return path;
    }

    std::expected<ObsInstallOutcome, std::string> copy(const fs::path& source)
    {
        ObsInstallSetup setup;
        setup.source = ObsCopySource::StandardInstallation;
        setup.system_obs = source;
        // Events are kept in the order the callback receives them.
        return copy_standard_obs(data(), [this](ObsInstallEvent event) { events.push_back(std::move(event)); },
                                 setup);
    }

    TempFolder temp;
    std::vector<ObsInstallEvent> events;
};

} // namespace

TEST(ObsVersionOutput, TakesTheFirstThreeNumbers)
{
    struct Case {
        const char* output;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"OBS Studio - 29.0.2.1-1+b1 (linux)\n", "29.0.2"},
        {"OBS Studio - 30.2.3 (linux)", "30.2.3"},
        {"OBS Studio - 31.0.0-rc1 (linux)\n", "31.0.0"},
        {"OBS Studio - 30.1-beta (linux)", "30.1"},
        {"debug: x\nOBS Studio - 28.0.0\n", "28.0.0"},
        {"OBS Studio - unknown (linux)", std::nullopt},
        {"29.0.2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(obs_version_from_output(c.output), c.version) << c.output;
}

TEST_F(ObsSystemCopy, CopiesTheInstalledExecutableOnceAsAPortableCopy)
{
    // The packaging suffix is dropped, so the copy folder is named 30.1.2.
    const fs::path source = fake_obs("echo 'OBS Studio - 30.1.2-1+b1 (linux)'");
    auto made = copy(source);
    ASSERT_TRUE(made) << made.error();
    // The true flag reports that a new copy was made on this call.
    EXPECT_EQ(*made, (ObsInstallOutcome{"30.1.2", true}));
    EXPECT_EQ(events, (std::vector<ObsInstallEvent>{{ObsInstallEvent::Extracting{"30.1.2"}}}));

    const fs::path root = data() / "obs" / "30.1.2";
    // The copy is byte-for-byte the source and keeps the owner's execute bit.
    EXPECT_EQ(read_file_text(obs_exe_path(root)), read_file_text(source));
    EXPECT_TRUE((fs::status(obs_exe_path(root)).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(read_file_text(root / "portable_mode.txt"), "");
    // No 30.1.2.staging folder remains after a successful copy.
    EXPECT_FALSE(fs::exists(data() / "obs" / "30.1.2.staging"));
    EXPECT_EQ(find_obs({}, data(), std::nullopt),
              (ObsInstall{obs_exe_path(root), {ObsOrigin::Kind::Managed, "30.1.2"}}));

    events.clear();
    auto again = copy(source);
    ASSERT_TRUE(again) << again.error();
    // The folder already exists, so the second call reports false and sends no event.
    EXPECT_EQ(*again, (ObsInstallOutcome{"30.1.2", false}));
    EXPECT_TRUE(events.empty());
}

TEST_F(ObsSystemCopy, RefusesAMissingOldOrSilentObs)
{
    struct Case {
        const char* what;
        std::string script;
        std::string error;
    };
    const Case cases[] = {
        {"too old", "echo 'OBS Studio - 27.2.4 (linux)'",
         "La version d'OBS installée (27.2.4) est trop ancienne pour ce logiciel : il faut OBS Studio 28 ou plus "
         "récent."},
        {"no version", "echo 'usage: obs'", "Version d'OBS illisible : usage: obs"},
        {"failing", "exit 3", "OBS a échoué à « --version » (code 3) : "},
    };
    for (const Case& c : cases) {
        const fs::path source = fake_obs(c.script);
        auto made = copy(source);
        // Messages that end in ": " have the source path appended, for example "OBS a échoué à «
        // --version » (code 3) : " followed by the script's path.
        std::string expected = c.error;
        if (expected.ends_with(": "))
            expected += source.string();
        EXPECT_EQ(made ? std::string("success") : made.error(), expected) << c.what;
    }
    const fs::path absent = temp.path() / "absent" / "obs";
    EXPECT_EQ(copy(absent).error(),
              "OBS Studio n'est pas installé (" + absent.string() + " introuvable) : installez le paquet obs-studio.");
    // After every refusal no data folder was created and no event was sent.
    EXPECT_FALSE(fs::exists(data()));
    EXPECT_TRUE(events.empty());
}
