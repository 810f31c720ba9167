/*
 * Checks what write_obs_config puts under a copy's config/obs-studio folder: each profile's files,
 * the scene collection, user.ini, global.ini and the obs-websocket config.json. These are compared
 * byte for byte with literal texts or with the text functions that the profile tests check. The
 * fixture names the copy path, and write() passes three profiles, a 1366×768 scene, port 4455 and
 * PASSWORD. Some tests create folders under the .tmp names so that writing fails at a chosen step,
 * which shows which files the writer reached. The last test reads the password back through
 * read_ws_password.
 */
#include "obs/obs_settings.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The same value is passed to the writer and embedded in the literal texts, so it must appear
// verbatim in global.ini and config.json and never in a failure message.
constexpr const char* PASSWORD = "AbCdEfGhIjKlMnOpQrStUv12";

// user.ini as written when Haute is chosen. It has the same General, BasicWindow and Basic keys as
// global.ini, but without the log, update, audio and websocket keys.
const std::string USER_INI_HAUTE = "[General]\n"
                                   "Pre19Defaults=false\n"
                                   "Pre21Defaults=false\n"
                                   "Pre23Defaults=false\n"
                                   "Pre24.1Defaults=false\n"
                                   "ConfirmOnExit=false\n"
                                   "FirstRun=true\n"
                                   "\n"
                                   "[BasicWindow]\n"
                                   "SysTrayEnabled=true\n"
                                   "SysTrayWhenStarted=false\n"
                                   "\n"
                                   "[Basic]\n"
                                   "Profile=Vardelis-haute\n"
                                   "ProfileDir=Vardelis-haute\n"
                                   "SceneCollection=Vardelis\n"
                                   "SceneCollectionFile=Vardelis.json\n"
                                   "ConfigOnNewProfile=true\n";

// Holds the websocket section with the password in clear text, which is why the owner-only test
// checks this file's mode.
const std::string GLOBAL_INI_HAUTE = "[General]\n"
                                     "MaxLogs=10\n"
                                     "InfoIncrement=-1\n"
                                     "EnableAutoUpdates=false\n"
                                     "Pre19Defaults=false\n"
                                     "Pre21Defaults=false\n"
                                     "Pre23Defaults=false\n"
                                     "Pre24.1Defaults=false\n"
                                     "ConfirmOnExit=false\n"
                                     "FirstRun=true\n"
                                     "\n"
                                     "[Audio]\n"
                                     "DisableAudioDucking=true\n"
                                     "\n"
                                     "[BasicWindow]\n"
                                     "SysTrayEnabled=true\n"
                                     "SysTrayWhenStarted=false\n"
                                     "\n"
                                     "[Basic]\n"
                                     "Profile=Vardelis-haute\n"
                                     "ProfileDir=Vardelis-haute\n"
                                     "SceneCollection=Vardelis\n"
                                     "SceneCollectionFile=Vardelis.json\n"
                                     "ConfigOnNewProfile=true\n"
                                     "\n"
                                     "[OBSWebSocket]\n"
                                     "FirstLoad=false\n"
                                     "ServerEnabled=true\n"
                                     "ServerPort=4455\n"
                                     "AuthRequired=true\n"
                                     "AlertsEnabled=false\n"
                                     "SelrafUgvksxcq=OzOtKjHpIjAqDzEaZkQmXd67\n";

// Compact JSON with its keys in alphabetical order; ws_config_json must return exactly this text.
const std::string WS_CONFIG = R"({"alerts_enabled":false,"auth_required":true,"first_load":false,)"
                              R"("server_enabled":true,"server_password":"AbCdEfGhIjKlMnOpQrStUv12",)"
                              R"("server_port":4455})";

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type,
// so a folder compares as plain 0700. If stat fails, the failure is recorded and the zeroed struct
// gives 0.
unsigned mode_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Nothing is created on disk beforehand: root() names a copy folder that the writer has to create
// along with everything under it.
class ObsSettingsWriter : public ::testing::Test {
protected:
    fs::path settings() const { return obs_settings_dir(root()); }
    fs::path root() const { return temp.path() / "obs" / "29.0.2"; }
    fs::path ws_config() const { return settings() / "plugin_config" / "obs-websocket" / "config.json"; }
    fs::path profile_file(const std::string& profile, const std::string& name) const
    {
        return settings() / "basic" / "profiles" / profile / name;
    }

    // Every writing test uses the same inputs: three profiles with quality first, X264, and a
    // canvas matching the scene's 1366×768.
    std::expected<void, std::string> write(Quality quality)
    {
        return write_obs_config(root(), profile_specs(quality, "/srv/cours", VideoEncoder::X264, 1366, 768), scene,
                                4455, PASSWORD);
    }

    TempFolder temp;
    SceneInputs scene{.monitor_id = "0", .base_width = 1366, .base_height = 768};
};

} // namespace

TEST(ObsSettingsPaths, SettingsLiveInTheCopysConfigFolder)
{
    // The settings folder is the root followed by config/obs-studio.
    EXPECT_EQ(obs_settings_dir("/data/obs/29.0.2"), "/data/obs/29.0.2/config/obs-studio");

    struct Case {
        fs::path exe;
        std::optional<fs::path> root;
    };
    // obs_root_of_exe climbs three folder levels without checking their names, so /usr/bin/obs
    // gives /. A result that would be empty, as for bin/64bit/obs64, or a path with fewer than
    // three levels above the file, as for /obs or /bin/obs, gives nullopt.
    const Case cases[] = {
        {"/data/obs/29.0.2/bin/64bit/obs64", fs::path("/data/obs/29.0.2")},
        {"/usr/bin/obs", fs::path("/")},
        {"relative/bin/64bit/obs64", fs::path("relative")},
        {"bin/64bit/obs64", std::nullopt},
        {"/obs", std::nullopt},
        {"/bin/obs", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(obs_root_of_exe(c.exe), c.root) << c.exe;
}

TEST_F(ObsSettingsWriter, WritesEveryFileIntoAFreshCopy)
{
    // Although only Haute is chosen, files for all three profiles are expected.
    ASSERT_TRUE(write(Quality::Haute));

    for (Quality quality : {Quality::Economique, Quality::Standard, Quality::Haute}) {
        const std::string name = profile_name(quality);
        ProfileSpec spec{"/srv/cours", 1366, 768, quality, VideoEncoder::X264};
        EXPECT_EQ(read_file_text(profile_file(name, "basic.ini")), basic_ini_text(spec));
        EXPECT_EQ(read_file_text(profile_file(name, "streamEncoder.json")), encoder_json(quality));
        EXPECT_EQ(read_file_text(profile_file(name, "recordEncoder.json")), encoder_json(quality));
    }
    EXPECT_EQ(read_file_text(settings() / "basic" / "scenes" / "Vardelis.json"), scene_collection_json(scene));
    EXPECT_EQ(read_file_text(settings() / "user.ini"), USER_INI_HAUTE);
    EXPECT_EQ(read_file_text(settings() / "global.ini"), GLOBAL_INI_HAUTE);
    EXPECT_EQ(read_file_text(ws_config()), WS_CONFIG);
    EXPECT_EQ(ws_config_json(4455, PASSWORD), WS_CONFIG);

    // Files are written through .tmp names, as the failure tests show, and none of them remains
    // after a successful write.
    EXPECT_FALSE(fs::exists(settings() / "global.ini.tmp"));
    EXPECT_FALSE(fs::exists(fs::path(ws_config()) += ".tmp"));
}

TEST_F(ObsSettingsWriter, UserIniNamesTheChosenProfile)
{
    ASSERT_TRUE(write(Quality::Standard));
    const std::string user_ini = read_file_text(settings() / "user.ini");
    // The leading newline anchors each match at a line start, so one key cannot be satisfied by
    // another key that ends with the same text.
    EXPECT_NE(user_ini.find("\nProfile=Vardelis-standard\nProfileDir=Vardelis-standard\n"), std::string::npos);
    const std::string global_ini = read_file_text(settings() / "global.ini");
    EXPECT_NE(global_ini.find("\nProfile=Vardelis-standard\nProfileDir=Vardelis-standard\n"), std::string::npos);
}

TEST_F(ObsSettingsWriter, OnlyTheOwnerCanReachThePassword)
{
    // A stale temporary file that anyone could read, maybe held open.
    fs::create_directories(ws_config().parent_path());
    write_file_text(fs::path(ws_config()) += ".tmp", "old");
    fs::permissions(fs::path(ws_config()) += ".tmp", fs::perms(0666));
    write_file_text(settings() / "global.ini", "old");
    fs::permissions(settings() / "global.ini", fs::perms(0644));
    fs::permissions(settings(), fs::perms(0755));
    // An open reader on the stale file: had the writer rewritten that file in place, this reader
    // would see the new text or nothing.
    std::ifstream held_open(fs::path(ws_config()) += ".tmp", std::ios::binary);

    ASSERT_TRUE(write(Quality::Standard));

    std::string seen_through_old_file;
    std::getline(held_open, seen_through_old_file);
    // The reader still sees old, so the writer replaced the stale temporary file instead of
    // writing into it.
    EXPECT_EQ(seen_through_old_file, "old");

    // A global.ini left at 0644 and a settings folder left at 0755 both end up owner-only.
    EXPECT_EQ(mode_of(settings() / "global.ini"), 0600u);
    EXPECT_EQ(mode_of(ws_config()), 0600u);
    // OBS saves global.ini again itself while it runs, with the default
    // access: the folder keeps others out of it.
    EXPECT_EQ(mode_of(settings()), 0700u);
}

TEST_F(ObsSettingsWriter, AnEmptyProfileListWritesOnlyTheSceneCollection)
{
    // The scene collection is written before the empty list is refused, and nothing is created
    // after the refusal.
    auto written = write_obs_config(root(), {}, scene, 4455, PASSWORD);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Aucun profil à écrire.");
    EXPECT_TRUE(fs::exists(settings() / "basic" / "scenes" / "Vardelis.json"));
    EXPECT_FALSE(fs::exists(settings() / "basic" / "profiles"));
    EXPECT_FALSE(fs::exists(settings() / "user.ini"));
    EXPECT_FALSE(fs::exists(settings() / "global.ini"));
    EXPECT_FALSE(fs::exists(ws_config()));
}

TEST_F(ObsSettingsWriter, AFailedWriteStopsTheRestAndNamesItsFile)
{
    // The old contents of global.ini and config.json show which files the writer reached before
    // failing.
    fs::create_directories(ws_config().parent_path());
    write_file_text(settings() / "global.ini", "old global");
    write_file_text(ws_config(), "old ws");
    // Its temporary file cannot be created.
    fs::create_directories(settings() / "user.ini.tmp");

    // Because user.ini.tmp is a folder, creating the temporary file fails with EISDIR, error 21 on
    // Linux. The message names user.ini itself, not the .tmp path.
    auto written = write(Quality::Standard);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Écriture de " + (settings() / "user.ini").string() + ": " +
                                   "Is a directory (os error 21)");
    // Files that come after user.ini keep their old content, so the writer stops at the first
    // failure. The scene collection, written earlier, is already in place.
    EXPECT_EQ(read_file_text(settings() / "global.ini"), "old global");
    EXPECT_EQ(read_file_text(ws_config()), "old ws");
    EXPECT_TRUE(fs::exists(settings() / "basic" / "scenes" / "Vardelis.json"));
}

TEST_F(ObsSettingsWriter, FailureTextsNeverShowThePassword)
{
    // Making the write fail on global.ini, a file whose content includes the password, checks that
    // the error names the file but never quotes its text.
    fs::create_directories(settings() / "global.ini.tmp");
    auto written = write(Quality::Standard);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().find(PASSWORD), std::string::npos);
    EXPECT_NE(written.error().find("global.ini"), std::string::npos);
}

TEST_F(ObsSettingsWriter, ReadsThePasswordBack)
{
    EXPECT_EQ(read_ws_password(root()), std::nullopt); // no file

    ASSERT_TRUE(write(Quality::Standard));
    EXPECT_EQ(read_ws_password(root()), PASSWORD);

    struct Case {
        std::string content;
        std::optional<std::string> password;
    };
    // Any number of leading UTF-8 byte-order marks and whitespace around the object are accepted.
    // An empty or non-string password, a missing key, a non-object top level, trailing text, a
    // truncated object, invalid UTF-8 or an empty file all read as no password.
    const Case cases[] = {
        {"\xEF\xBB\xBF" R"({"server_password":"abc"})", "abc"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF" R"( {"server_password":"abc"} )" "\n", "abc"},
        {R"({"server_password":""})", std::nullopt},
        {R"({"server_password":12})", std::nullopt},
        {R"({"server_port":4455})", std::nullopt},
        {R"([{"server_password":"abc"}])", std::nullopt},
        {R"({"server_password":"abc"} x)", std::nullopt},
        {R"({"server_password":"abc")", std::nullopt},
        {"{\"server_password\":\"caf\xE9\"}", std::nullopt}, // not UTF-8
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        write_file_text(ws_config(), c.content);
        EXPECT_EQ(read_ws_password(root()), c.password) << c.content;
    }
}
