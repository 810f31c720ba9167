// The OBS-installation mode run as the program itself. On Linux the copy is
// made from the installed obs-studio package (/usr/bin/obs).
#include "obs/install_lookup.h"
#include "obs/install_system_copy.h"
#include "platform/process.h"
#include "settings/config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class InstallerMode : public ::testing::Test {
protected:
    fs::path data() const { return temp.path() / "Vardelis"; }
    fs::path log() const { return data() / "installation-obs.log"; }

    // Runs the program with the data folder in the temporary folder and
    // gives its exit code.
    int run(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {})
    {
        SpawnOptions options;
        options.environment = {{"LOCALAPPDATA", temp.path().string()},
                               {"MORVELA_OBS_RETRY_WAIT_MS", "10"},
                               // A mistaken window start fails at once instead of opening.
                               {"DISPLAY", ""},
                               {"WAYLAND_DISPLAY", ""}};
        for (auto& [name, value] : env) {
            std::erase_if(options.environment, [&](const auto& set) { return set.first == name; });
            options.environment.emplace_back(std::move(name), std::move(value));
        }
        options.stdout_target = OutputTarget::Null;
        options.stderr_target = OutputTarget::Null;
        auto child = spawn_process(MORVELA_BINARY, args, options);
        if (!child)
            throw std::runtime_error(child.error());
        auto code = child->wait_for(std::chrono::seconds(60));
        if (!code) {
            child->kill();
            child->wait();
            return -1;
        }
        return *code;
    }

    TempFolder temp;
};

} // namespace

TEST_F(InstallerMode, CopiesTheInstalledObsAndRecordsItsVersion)
{
    auto version = query_obs_version("/usr/bin/obs");
    ASSERT_TRUE(version) << version.error();

    fs::create_directories(data());
    write_file_text(log(), "an earlier failure");
    Config earlier;
    earlier.quality = Quality::Haute;
    ASSERT_TRUE(save_config(earlier, data()));

    ASSERT_EQ(run({"--installer-obs"}), 0);
    EXPECT_FALSE(fs::exists(log()));
    Config config = load_config(data());
    EXPECT_EQ(config.obs_version, *version);
    EXPECT_EQ(config.quality, Quality::Haute);
    const fs::path root = data() / "obs" / *version;
    EXPECT_TRUE(is_existing_regular_file(obs_exe_path(root)));
    EXPECT_TRUE(is_existing_regular_file(root / "portable_mode.txt"));
    EXPECT_EQ(find_obs({config.custom_obs, config.obs_version}, data()).origin, (ObsOrigin{ObsOrigin::Kind::Managed, *version}));

    // A second run finds the copy, and the switch counts in any position.
    write_file_text(log(), "stale");
    fs::create_directories(data() / "obs" / "27.0.0" / "bin");
    ASSERT_EQ(run({"--verbose", "x", "--installer-obs"}), 0);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_EQ(load_config(data()).obs_version, *version);
    EXPECT_FALSE(fs::exists(data() / "obs" / "27.0.0")); // swept by the clean-up
}

TEST_F(InstallerMode, NoObsToCopyLeavesTheReasonInTheLog)
{
    const fs::path absent = temp.path() / "no-obs" / "obs";
    ASSERT_EQ(run({"--installer-obs"}, {{"MORVELA_SYSTEM_OBS", absent.string()}}), 1);
    EXPECT_EQ(read_file_text(log()),
              "OBS Studio n'est pas installé (" + absent.string() + " introuvable) : installez le paquet obs-studio.");
    EXPECT_FALSE(fs::exists(data() / "config.json"));
}

TEST_F(InstallerMode, NoDataFolderExitsWithoutWritingAnything)
{
    ASSERT_EQ(run({"--installer-obs"},
                  {{"LOCALAPPDATA", "relative"}, {"XDG_DATA_HOME", "relative"}, {"HOME", "relative"}}),
              1);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(InstallerMode, ASettingsFileThatCannotBeSavedFailsWithoutLog)
{
    // The safe write's temporary file cannot be created.
    fs::create_directories(data() / "config.json.tmp" / "occupied");
    ASSERT_EQ(run({"--installer-obs"}), 1);
    EXPECT_FALSE(fs::exists(log()));
}

TEST_F(InstallerMode, OnlyTheExactSwitchStartsTheMode)
{
    for (const char* arg : {"--INSTALLER-OBS", "--installer-obs=1", "installer-obs"}) {
        EXPECT_NE(run({arg}), 0) << arg; // the window cannot open without a display
        EXPECT_FALSE(fs::exists(data() / "obs")) << arg;
    }
}
