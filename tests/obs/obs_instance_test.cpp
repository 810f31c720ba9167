// Launches, finds and closes a stand-in for OBS: the test helper copied into
// an OBS copy's layout, which records how it was started and writes a log
// when asked (tests/support/helper_main.cpp).
#include "obs/obs_instance.h"

#include "obs/encoder_probe.h"
#include "platform/obs_process.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Drives launch_obs, find_obs_process, close_obs, remove_obs_sentinels and probe_video_encoder
// against a copy of the test helper laid out under each test's temporary folder. Each check then
// reads back what the helper wrote to launch.txt. SetUp builds a fresh copy and passes the record
// path to the helper through ScopedEnv. TearDown kills anything still running from the copy, so a
// failed assertion does not leave a process behind. Processes start asynchronously, so every check
// on their state goes through wait_until rather than a single look.
const fs::path HELPER = MORVELA_TEST_HELPER;

// Polls the predicate every 20 ms and returns true as soon as it holds, or false once limit has
// passed. The predicate is checked before the deadline, so one that already holds returns true
// even with a zero limit. With the 5000 ms default, a predicate that never holds costs about 250
// polls.
template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds limit = 5000ms)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Lays out a copy <tmp>/obs/29.0.2 whose executable is the test helper.
fs::path make_copy(const fs::path& root)
{
    // The executable sits three folders below root, inside bin/64bit, which is the depth the
    // launch checks accept. copy_file throws if the target already exists, so each root can be
    // laid out only once per test. The empty portable_mode.txt is the marker whose absence or
    // wrong kind the launch refuses.
    fs::path exe = root / "bin" / "64bit" / "obs64";
    fs::create_directories(exe.parent_path());
    fs::copy_file(HELPER, exe);
    write_file_text(root / "portable_mode.txt", "");
    return exe;
}

// Members are built in declaration order, so folder exists before SetUp derives root and exe from
// it.
class ObsProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = folder.path() / "obs" / "29.0.2";
        exe = make_copy(root);
        // Every test reads the helper's record back from record(), so this path must be set before
        // any process is started.
        env.set("MORVELA_FAKE_OBS_RECORD", record().string());
        env.set("MORVELA_FAKE_OBS_LIFE_MS", "20000");
    }

    // Kill failures are ignored because a process may have exited between the search and the kill.
    void TearDown() override
    {
        // Whatever a failed test left running from the copy goes with it.
        for (ProcessId pid : find_obs_copy_processes(exe, root))
            (void)kill_process(pid);
    }

    fs::path record() const { return folder.path() / "launch.txt"; }

    // The helper started as the program starts OBS from this copy, but as a
    // child of the test, with extra variables.
    Child start_as_obs(const std::vector<std::string>& args,
                       std::vector<std::pair<std::string, std::string>> variables = {})
    {
        // Starts from the environment the program gives OBS, so find_obs_process can recognise the
        // child as this copy's, then appends the extra variables. The wait lets the test continue
        // only once that recognition works. On a failed spawn the failure is recorded and an empty
        // Child comes back, so the test fails instead of dereferencing a missing value.
        SpawnOptions options;
        options.environment = obs_launch_environment(root);
        options.environment.insert(options.environment.end(), variables.begin(), variables.end());
        auto child = spawn_process(exe, args, options);
        EXPECT_TRUE(child) << child.error();
        EXPECT_TRUE(wait_until([&] { return find_obs_process(exe).has_value(); }));
        return child ? std::move(*child) : Child();
    }

    TempFolder folder;
    ScopedEnv env;
    fs::path root;
    fs::path exe;
};

} // namespace

TEST_F(ObsProcess, LaunchStartsTheCopyDetachedWithItsSettingsFolderAndRefusesASecond)
{
    // The record fills in as the helper starts, and --multi is its last line, so waiting for that
    // line means the whole record is present.
    const auto pid = launch_obs(exe, "Vardelis-haute", "Vardelis");
    ASSERT_TRUE(pid) << pid.error();
    ASSERT_TRUE(wait_until([&] { return read_file_text(record()).ends_with("--multi\n"); }));
    // Working folder, settings folder, then the arguments: the program's six and --multi.
    EXPECT_EQ(read_file_text(record()), exe.parent_path().string() + "\n" + (root / "config").string() +
                                            "\n--disable-shutdown-check\n--minimize-to-tray\n--profile\n"
                                            "Vardelis-haute\n--collection\nVardelis\n--multi\n");
    // The id that launch_obs returned is the one the search finds for this copy.
    EXPECT_EQ(find_obs_process(exe), *pid);
    // In a session of its own: the program's terminal or group signals never reach it.
    EXPECT_NE(getsid(static_cast<pid_t>(*pid)), getsid(0));

    // A second launch of the same copy while the first is running fails, and its message names the
    // running process id.
    auto second = launch_obs(exe, "Vardelis-haute", "Vardelis");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "OBS est déjà lancé (processus " + std::to_string(*pid) + ").");

    // Without a window, the close is an interrupt, which it obeys.
    EXPECT_EQ(close_obs(exe, 5s), ObsCloseOutcome::Closed);
    // Once close_obs reports Closed, nothing from the copy is found any more.
    EXPECT_FALSE(find_obs_process(exe));
}

TEST_F(ObsProcess, LaunchRefusesWhatIsNotAProgramCopy)
{
    // mkstemp creates a real file with a unique name, so the refusal below comes from the folder
    // depth and not from a missing file.
    char shallow_pattern[] = "/tmp/morvela-obs-XXXXXX";
    int shallow_fd = mkstemp(shallow_pattern);
    ASSERT_GE(shallow_fd, 0);
    close(shallow_fd);
    const fs::path shallow = shallow_pattern; // /tmp/x: fewer than three folders above it

    const fs::path no_marker_root = folder.path() / "sans-marqueur";
    const fs::path no_marker = make_copy(no_marker_root);
    // One copy loses its marker, and in the other a folder takes the marker's name. Both get the
    // same refusal, so the check requires a regular file.
    fs::remove(no_marker_root / "portable_mode.txt");
    const fs::path folder_marker_root = folder.path() / "marqueur-dossier";
    const fs::path folder_marker = make_copy(folder_marker_root);
    fs::remove(folder_marker_root / "portable_mode.txt");
    fs::create_directory(folder_marker_root / "portable_mode.txt");

    const std::string not_portable =
        "Cette copie d'OBS n'est pas en mode portable : ses réglages iraient dans le profil de l'utilisatrice.";
    struct Case {
        fs::path exe;
        std::string error;
    };
    // A relative path, a folder, a missing file, a file too shallow to have a copy root, and the
    // two unmarked copies: each gets its own message.
    const Case cases[] = {
        {"bin/64bit/obs64", "OBS introuvable : bin/64bit/obs64"},
        {exe.parent_path(), "OBS introuvable : " + exe.parent_path().string()},
        {root / "bin" / "64bit" / "absent", "OBS introuvable : " + (root / "bin" / "64bit" / "absent").string()},
        {shallow, "Dossier d'OBS inattendu."},
        {no_marker, not_portable},
        {folder_marker, not_portable},
    };
    for (const Case& c : cases) {
        auto launched = launch_obs(c.exe, "Vardelis-standard", "Vardelis");
        ASSERT_FALSE(launched) << c.exe;
        EXPECT_EQ(launched.error(), c.error) << c.exe;
    }
    fs::remove(shallow);
    // The helper writes the record when it starts, so its absence shows that no case ran it. The
    // shallow file is removed first because it lies outside the temporary folder.
    EXPECT_FALSE(fs::exists(record())) << "something was started";
}

TEST_F(ObsProcess, SentinelFilesGoBeforeTheLaunchAndSubFoldersStay)
{
    const fs::path sentinel = root / "config" / "obs-studio" / ".sentinel";
    EXPECT_EQ(remove_obs_sentinels(root), size_t{0}); // no folder: nothing to do

    // A sub-folder holding a file sits next to two plain files. The launch must remove only the
    // files directly inside the sentinel folder.
    fs::create_directories(sentinel / "garder");
    write_file_text(sentinel / "run_1", "");
    write_file_text(sentinel / "run_2", "");
    write_file_text(sentinel / "garder" / "dedans", "");
    auto pid = launch_obs(exe, "Vardelis-economique", "Vardelis");
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_FALSE(fs::exists(sentinel / "run_1"));
    EXPECT_FALSE(fs::exists(sentinel / "run_2"));
    EXPECT_TRUE(fs::exists(sentinel / "garder" / "dedans"));
    EXPECT_EQ(close_obs(exe, 5s), ObsCloseOutcome::Closed);

    // A listing that fails stops the launch.
    fs::remove_all(sentinel);
    // The sentinel path now names a plain file, so listing it fails with ENOTDIR, error 20 on
    // Linux. The launch then reports exactly the same text and starts nothing.
    write_file_text(sentinel, "pas un dossier");
    auto removed = remove_obs_sentinels(root);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Marqueurs d'arrêt d'OBS non supprimés : Not a directory (os error 20)");
    auto launched = launch_obs(exe, "Vardelis-economique", "Vardelis");
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error(), removed.error());
    EXPECT_FALSE(find_obs_process(exe));
}

TEST_F(ObsProcess, OnlyAnObsStartedForThisCopyCounts)
{
    // The same program from another folder, and the very same file started
    // without the copy's settings folder (as the user would start it).
    const fs::path other_root = folder.path() / "obs" / "30.0.0";
    const fs::path other = make_copy(other_root);
    SpawnOptions other_options;
    other_options.environment = obs_launch_environment(other_root);
    auto elsewhere = spawn_process(other, {"sleep", "20000"}, other_options);
    ASSERT_TRUE(elsewhere) << elsewhere.error();
    SpawnOptions users_options;
    users_options.environment = {{"XDG_CONFIG_HOME", (folder.path() / "home" / ".config").string()}};
    auto users = spawn_process(exe, {"sleep", "20000"}, users_options);
    ASSERT_TRUE(users) << users.error();
    // Seeing the other copy's process shows that spawning has taken effect, so the negative checks
    // below do not pass merely because nothing was running yet.
    ASSERT_TRUE(wait_until([&] { return find_obs_process(other).has_value(); }));

    // Neither process counts as this copy's OBS: one runs another copy's file, and the other lacks
    // the copy's environment.
    EXPECT_FALSE(find_obs_process(exe));
    EXPECT_EQ(close_obs(exe, 1s), ObsCloseOutcome::NotRunning);
    // Both children must still be running, because close_obs reported NotRunning and left them
    // alone.
    EXPECT_FALSE(users->try_wait()) << "the user's own OBS was closed";
    EXPECT_FALSE(elsewhere->try_wait());
}

TEST_F(ObsProcess, CloseEndsPolitelyOrByForce)
{
    EXPECT_EQ(close_obs(exe, 1s), ObsCloseOutcome::NotRunning);

    Child obeys = start_as_obs({"sleep", "20000"});
    EXPECT_EQ(close_obs(exe, 5s), ObsCloseOutcome::Closed);
    // The helper ends on the interrupt, so its exit status reads as 128 plus the signal number:
    // 130 for SIGINT on Linux.
    EXPECT_EQ(obeys.wait(), 128 + SIGINT);

    // This child gets the variable that makes it ignore the close, so close_obs has to fall back
    // to killing it.
    Child stubborn = start_as_obs({"--disable-shutdown-check"}, {{"MORVELA_FAKE_OBS_IGNORE_CLOSE", "1"}});
    // It records its start once it ignores the close.
    ASSERT_TRUE(wait_until([&] { return read_file_text(record()).ends_with("--disable-shutdown-check\n"); }));
    const auto start = Clock::now();
    // The 300 ms grace runs out and the process is killed, yet the whole close stays under 3 s.
    // The status 137, which is 128 + SIGKILL, shows it did not exit on its own.
    EXPECT_EQ(close_obs(exe, 300ms), ObsCloseOutcome::Killed);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(stubborn.wait(), 128 + SIGKILL);
    EXPECT_FALSE(find_obs_process(exe));
}

TEST_F(ObsProcess, EncoderProbeChoosesFromTheLogOnceOBSHasStarted)
{
    // Short poll and settle values keep the test quick. The 5 s limits leave ample room above the
    // 300 ms set for the log below.
    EncoderProbeLimits limits;
    limits.poll = 50ms;
    limits.settle = 50ms;
    limits.log_wait = 5s;
    limits.close_after_log = 5s;
    env.set("MORVELA_FAKE_OBS_LOG_MS", "300");
    // OBS 29 lists no encoders: the end of its start-up completes the log.
    env.set("MORVELA_FAKE_OBS_LOG_TEXT", "info: [NVENC] obs_nvenc_h264_tex\ninfo: ==== Startup complete ====\n");
    // The probe starts OBS from the copy itself, and the record shows it used the economique
    // profile. It reads the encoder from the log and closes OBS again.
    auto encoder = probe_video_encoder(exe, limits);
    ASSERT_TRUE(encoder) << encoder.error();
    // The NVENC line in the completed log makes the probe choose Nvenc.
    EXPECT_EQ(*encoder, VideoEncoder::Nvenc);
    EXPECT_TRUE(read_file_text(record()).find("Vardelis-economique\n") != std::string::npos);
    EXPECT_FALSE(find_obs_process(exe)) << "the probe leaves OBS running";
}

TEST_F(ObsProcess, EncoderProbeGivesUpWhenTheLogStaysIncomplete)
{
    EncoderProbeLimits limits;
    limits.poll = 50ms;
    // The log only ever holds a module line and never the start-up line, so it stays incomplete
    // and the 600 ms log_wait runs out.
    limits.log_wait = 600ms;
    limits.close_without_log = 2s;
    env.set("MORVELA_FAKE_OBS_LOG_MS", "100");
    env.set("MORVELA_FAKE_OBS_LOG_TEXT", "info: Loading module: obs-x264.so\n");
    auto encoder = probe_video_encoder(exe, limits);
    ASSERT_FALSE(encoder);
    EXPECT_EQ(encoder.error(), "OBS ne démarre pas : impossible de choisir l'encodeur vidéo.");
    // Even when it gives up, the probe closes the OBS it started.
    EXPECT_FALSE(find_obs_process(exe));

    // Without the marker, the probe fails with the same portable-mode text that launch_obs uses.
    fs::remove(root / "portable_mode.txt");
    encoder = probe_video_encoder(exe, limits);
    ASSERT_FALSE(encoder);
    EXPECT_TRUE(encoder.error().starts_with("Cette copie d'OBS n'est pas en mode portable")) << encoder.error();
}
