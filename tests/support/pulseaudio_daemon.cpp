#include "support/pulseaudio_daemon.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts a program with the current environment, its output going to `log`.
pid_t spawn_logged(const std::vector<std::string>& args, const fs::path& log)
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

} // namespace

bool program_in_path(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::expected<std::unique_ptr<PulseAudioDaemon>, std::string>
PulseAudioDaemon::start(const fs::path& folder, const std::vector<std::string>& modules)
{
    if (!program_in_path("pulseaudio") || !program_in_path("pactl"))
        return std::unexpected("pulseaudio and pactl are needed");
    std::unique_ptr<PulseAudioDaemon> pulse(new PulseAudioDaemon());
    std::error_code error;
    fs::create_directories(folder / "home", error);
    fs::create_directories(folder / "run", error);
    fs::permissions(folder / "run", fs::perms::owner_all, error);
    pulse->log_ = folder / "pulse.log";
    pulse->env_.set("HOME", (folder / "home").string());
    pulse->env_.set("XDG_RUNTIME_DIR", (folder / "run").string());
    pulse->env_.set("XDG_CONFIG_HOME", (folder / "home").string());
    pulse->env_.set("PULSE_SERVER", "unix:" + (folder / "pulse.sock").string());

    std::vector<std::string> args = {"pulseaudio",         "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--disallow-exit",    "--use-pid-file=no", "--system=false",
                                     "-L",
                                     "module-native-protocol-unix auth-anonymous=1 socket=" +
                                         (folder / "pulse.sock").string()};
    for (const std::string& module : modules) {
        args.push_back("-L");
        args.push_back(module);
    }
    pulse->daemon_ = spawn_logged(args, pulse->log_);
    if (pulse->daemon_ <= 0)
        return std::unexpected("pulseaudio could not be started");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pulse->run({"pactl", "info"}) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected("no PulseAudio; see " + pulse->log_.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pulse;
}

PulseAudioDaemon::~PulseAudioDaemon()
{
    if (daemon_ > 0) {
        kill(daemon_, SIGCONT);
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

int PulseAudioDaemon::run(const std::vector<std::string>& args) const
{
    pid_t pid = spawn_logged(args, log_);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
