// Lists the devices of a private PulseAudio daemon started for each test,
// with its own runtime folder and socket, so the machine's own sound server
// (if any) is neither seen nor disturbed.
#include "audio_devices/audio_devices.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts a program with the current environment, its output going to `log`.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program to its end; its exit code, or -1.
int run(const std::vector<std::string>& args, const fs::path& log)
{
    pid_t pid = spawn(args, log);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool found_in_path(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class PrivatePulseAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!found_in_path("pulseaudio") || !found_in_path("pactl"))
            GTEST_SKIP() << "pulseaudio and pactl are needed";
        fs::create_directory(folder.path() / "home");
        fs::create_directory(folder.path() / "run");
        fs::permissions(folder.path() / "run", fs::perms::owner_all);
        env.set("HOME", (folder.path() / "home").string());
        env.set("XDG_RUNTIME_DIR", (folder.path() / "run").string());
        env.set("XDG_CONFIG_HOME", (folder.path() / "home").string());
        env.set("PULSE_SERVER", "unix:" + (folder.path() / "pulse.sock").string());

        // Sinks and sources in an enumeration order unlike the sorted one; two
        // microphones share a name. Each sink brings its monitor source.
        const std::string socket = "socket=" + (folder.path() / "pulse.sock").string();
        daemon_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                         "--use-pid-file=no", "--system=false",
                         "-L", "module-native-protocol-unix auth-anonymous=1 " + socket,
                         "-L", "module-null-sink sink_name=speakers sink_properties=device.description=Haut-parleurs",
                         "-L", "module-null-sink sink_name=hdmi sink_properties=\"device.description='Écran HDMI'\"",
                         "-L", "module-null-sink sink_name=headset sink_properties=device.description=casque",
                         "-L", "module-null-source source_name=mic description=micro",
                         "-L", "module-null-source source_name=usb_b description='Micro USB'",
                         "-L", "module-null-source source_name=usb_a description='Micro USB'",
                         "-L", "module-null-source source_name=room description=Salle"},
                        log());
        ASSERT_GT(daemon_, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (run({"pactl", "info"}, log()) != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no PulseAudio; see " << log();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Defaults whose names sort last.
        ASSERT_EQ(run({"pactl", "set-default-source", "room"}, log()), 0);
        ASSERT_EQ(run({"pactl", "set-default-sink", "hdmi"}, log()), 0);
    }

    void TearDown() override
    {
        if (daemon_ > 0) {
            kill(daemon_, SIGCONT);
            kill(daemon_, SIGTERM);
            waitpid(daemon_, nullptr, 0);
        }
    }

    fs::path log() const { return folder.path() / "pulse.log"; }

    TempFolder folder;
    ScopedEnv env;
    pid_t daemon_ = -1;
};

struct Expected {
    std::string id;
    std::string name;
    bool is_default;
};

void expect_devices(const std::vector<AudioDevice>& devices, const std::vector<Expected>& expected)
{
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id) << i;
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].is_default, expected[i].is_default) << i;
    }
}

const std::vector<Expected> expected_outputs = {
    {"hdmi.monitor", "Écran HDMI", true},
    {"headset.monitor", "casque", false},
    {"speakers.monitor", "Haut-parleurs", false},
};

} // namespace

TEST_F(PrivatePulseAudio, ListsBothDirectionsDefaultFirst)
{
    AudioDeviceLists lists;
    refresh_audio_devices(lists);
    EXPECT_TRUE(lists.devices_loaded);
    // The monitors of the three sinks are not microphones; the two "Micro
    // USB" keep the server's order.
    expect_devices(lists.mic_devices, {
                                          {"room", "Salle", true},
                                          {"mic", "micro", false},
                                          {"usb_b", "Micro USB", false},
                                          {"usb_a", "Micro USB", false},
                                      });
    // An output is recorded through its sink's monitor source.
    expect_devices(lists.output_devices, expected_outputs);
}

TEST_F(PrivatePulseAudio, NoMicrophoneLeavesTheOutputsAlone)
{
    ASSERT_EQ(run({"pactl", "unload-module", "module-null-source"}, log()), 0);
    // The default source is now a monitor, which is no microphone.
    EXPECT_TRUE(list_audio_devices(AudioDirection::Microphones).empty());
    expect_devices(list_audio_devices(AudioDirection::Outputs), expected_outputs);
}

TEST_F(PrivatePulseAudio, StuckServerIsGivenUp)
{
    // A stopped daemon still accepts connections (the socket's backlog) but
    // answers nothing.
    ASSERT_EQ(kill(daemon_, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    AudioDeviceLists lists;
    refresh_audio_devices(lists);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(lists.mic_devices.empty());
    EXPECT_TRUE(lists.output_devices.empty());
    EXPECT_TRUE(lists.devices_loaded);
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
    ASSERT_EQ(kill(daemon_, SIGCONT), 0);
    // Once it runs again, so does the listing.
    expect_devices(list_audio_devices(AudioDirection::Outputs), expected_outputs);
}
