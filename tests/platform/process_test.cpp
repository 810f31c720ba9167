#include "platform/process.h"

#include "shell/pipe_readers.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <array>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path HELPER = MORVELA_TEST_HELPER;

// The fields of /proc/<pid>/stat after the command name: state is [0],
// the parent's id [1], the nice value [16].
std::vector<std::string> stat_fields(ProcessId pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// This process's children that have exited without being reaped.
std::vector<ProcessId> own_zombies()
{
    std::vector<ProcessId> zombies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto pid = static_cast<ProcessId>(std::stoul(name));
        auto fields = stat_fields(pid);
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == std::to_string(getpid()))
            zombies.push_back(pid);
    }
    return zombies;
}

// Runs the program with its standard output piped and gives that output.
std::string output_of(const fs::path& program, const std::vector<std::string>& args, SpawnOptions options = {})
{
    options.stdout_target = OutputTarget::Pipe;
    auto child = spawn_process(program, args, options);
    if (!child)
        return "<" + child.error() + ">";
    std::string out = drain_pipe(child->take_stdout());
    child->wait();
    return out;
}

bool wait_until(const auto& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

} // namespace

TEST(Process, ReportsExitCodes)
{
    for (int code : {0, 1, 7, 255}) {
        auto child = spawn_process(HELPER, {"exit", std::to_string(code)});
        ASSERT_TRUE(child) << child.error();
        EXPECT_EQ(child->wait(), code);
        EXPECT_EQ(child->try_wait(), code); // stays known once seen
    }
}

TEST(Process, TryWaitTellsRunningFromExited)
{
    auto child = spawn_process(HELPER, {"sleep", "300"});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->try_wait(), std::nullopt);
    EXPECT_EQ(child->wait_for(20ms), std::nullopt);
    EXPECT_EQ(child->wait_for(10s), 0);
    EXPECT_EQ(child->try_wait(), 0);
}

TEST(Process, KillEndsAChildThatIgnoresTerminate)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    auto child = spawn_process(HELPER, {"ignore-term", "60000"}, options);
    ASSERT_TRUE(child) << child.error();
    // The child says "ready" once SIGTERM is ignored.
    PipeReader out = child->take_stdout();
    std::string said;
    std::array<char, 16> buffer{};
    while (said.find('\n') == std::string::npos) {
        auto got = out.read_some(buffer);
        if (!got && got.error() == PipeReadError::Interrupted)
            continue;
        ASSERT_TRUE(got && *got > 0) << "the child ended before it was ready";
        said.append(buffer.data(), *got);
    }
    EXPECT_EQ(said, "ready\n");
    child->terminate();
    EXPECT_EQ(child->wait_for(300ms), std::nullopt);
    child->kill();
    EXPECT_EQ(child->wait_for(10s), 128 + SIGKILL);
    child->kill(); // after the exit was seen: nothing to signal, no error
}

TEST(Process, DroppingARunningChildKillsAndReapsIt)
{
    ProcessId pid = 0;
    {
        auto child = spawn_process(HELPER, {"sleep", "60000"});
        ASSERT_TRUE(child) << child.error();
        pid = child->pid();
        EXPECT_TRUE(process_is_running(pid));
    }
    EXPECT_FALSE(process_is_running(pid));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST(Process, PipesCarryEachStreamApartAndStandardInputIsEmpty)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    options.stderr_target = OutputTarget::Pipe;
    auto child = spawn_process("ls", {"/morvela-no-such-folder"}, options);
    ASSERT_TRUE(child) << child.error();
    std::string err;
    std::thread err_reader([&err, pipe = child->take_stderr()]() mutable { err = drain_pipe(std::move(pipe)); });
    std::string out = drain_pipe(child->take_stdout());
    err_reader.join();
    EXPECT_NE(child->wait(), 0);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("morvela-no-such-folder"), std::string::npos);

    // cat would wait forever on an inherited terminal; the null device ends it at once.
    EXPECT_EQ(output_of("cat", {}), "");
}

TEST(Process, SetsEnvironmentAndWorkingFolder)
{
    TempFolder temp;
    SpawnOptions options;
    options.environment = {{"MORVELA_TEST_VALUE", "a b&c"}, {"HOME", temp.path().string()}};
    EXPECT_EQ(output_of("printenv", {"MORVELA_TEST_VALUE"}, options), "a b&c\n");
    EXPECT_EQ(output_of("printenv", {"HOME"}, options), temp.path().string() + "\n");
    EXPECT_NE(output_of("printenv", {"PATH"}, options), "\n"); // the rest is inherited

    options.working_dir = temp.path();
    EXPECT_EQ(output_of("pwd", {}, options), fs::canonical(temp.path()).string() + "\n");
}

TEST(Process, StartFailuresAreSentences)
{
    auto missing = spawn_process("morvela-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Impossible de lancer morvela-no-such-program : No such file or directory (os error 2)");

    TempFolder temp;
    fs::path not_executable = temp.path() / "script";
    write_file_text(not_executable, "#!/bin/sh\n");
    auto refused = spawn_process(not_executable, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Impossible de lancer " + not_executable.string() +
                                   " : Permission denied (os error 13)");

    SpawnOptions options;
    options.working_dir = temp.path() / "absent";
    auto no_folder = spawn_process(HELPER, {"exit", "0"}, options);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Impossible de lancer " + HELPER.string() + " dans le dossier " +
                                     options.working_dir.string() + " : No such file or directory (os error 2)");

    auto detached_missing = spawn_detached("morvela-no-such-program", {});
    ASSERT_FALSE(detached_missing);
    EXPECT_EQ(detached_missing.error(),
              "Impossible de lancer morvela-no-such-program : No such file or directory (os error 2)");
    EXPECT_TRUE(own_zombies().empty());
}

TEST(Process, IdlePriorityLowersTheChildOnly)
{
    SpawnOptions idle;
    idle.idle_priority = true;
    auto low = spawn_process(HELPER, {"sleep", "5000"}, idle);
    auto normal = spawn_process(HELPER, {"sleep", "5000"});
    ASSERT_TRUE(low) << low.error();
    ASSERT_TRUE(normal) << normal.error();
    auto low_fields = stat_fields(low->pid());
    auto normal_fields = stat_fields(normal->pid());
    ASSERT_GT(low_fields.size(), 16u);
    ASSERT_GT(normal_fields.size(), 16u);
    EXPECT_EQ(low_fields[16], "19");
    EXPECT_EQ(normal_fields[16], std::to_string(getpriority(PRIO_PROCESS, 0)));
}

TEST(Process, DetachedChildIsNotOursToReap)
{
    auto pid = spawn_detached(HELPER, {"sleep", "300"});
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_TRUE(process_is_running(*pid));
    auto fields = stat_fields(*pid);
    ASSERT_GT(fields.size(), 1u);
    EXPECT_NE(fields[1], std::to_string(getpid()));
    // It runs in a session of its own, out of reach of this one's terminal signals.
    EXPECT_NE(getsid(static_cast<pid_t>(*pid)), getsid(0));
    // The middle process was reaped and nothing of ours is left as a zombie.
    EXPECT_TRUE(own_zombies().empty());
    // Once it exits it no longer counts as running, reaped or not by its new parent.
    EXPECT_TRUE(wait_until([&] { return !process_is_running(*pid); }, 10s));
    EXPECT_TRUE(own_zombies().empty());

    SpawnOptions piped;
    piped.stdout_target = OutputTarget::Pipe;
    EXPECT_FALSE(spawn_detached(HELPER, {"exit", "0"}, piped));
}

TEST(Process, FindsProcessesByTheirExactExecutablePath)
{
    TempFolder temp;
    fs::path first = temp.path() / "a" / "helper";
    fs::path second = temp.path() / "b" / "helper";
    for (const fs::path& copy : {first, second}) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(HELPER, copy);
    }
    EXPECT_TRUE(find_processes_by_exe(first).empty());

    auto one = spawn_process(first, {"sleep", "60000"});
    auto two = spawn_process(second, {"sleep", "60000"});
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(find_processes_by_exe(first), std::vector<ProcessId>{one->pid()});
    EXPECT_EQ(find_processes_by_exe(second), std::vector<ProcessId>{two->pid()});
    EXPECT_TRUE(find_processes_by_exe(temp.path() / "helper").empty());
    // A path that reaches the same file through a link is the same executable.
    fs::create_directory_symlink(temp.path() / "a", temp.path() / "link");
    EXPECT_EQ(find_processes_by_exe(temp.path() / "link" / "helper"), std::vector<ProcessId>{one->pid()});
    EXPECT_EQ(process_executable_path(one->pid()), fs::canonical(first));

    auto all = list_processes();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
    EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                            [&](auto& p) { return p.pid == two->pid() && p.exe == fs::canonical(second); }));

    ASSERT_TRUE(terminate_process(one->pid()));
    ASSERT_TRUE(kill_process(two->pid()));
    EXPECT_EQ(one->wait_for(10s), 128 + SIGTERM);
    EXPECT_EQ(two->wait_for(10s), 128 + SIGKILL);
    EXPECT_FALSE(process_is_running(one->pid()));
    EXPECT_TRUE(find_processes_by_exe(first).empty());
}

TEST(Process, SignalsNeverReachProcessGroups)
{
    // 0 and ids beyond the system's range would signal a whole group.
    for (ProcessId pid : {ProcessId{0}, ProcessId{0xFFFFFFFF}, ProcessId{0x80000000}}) {
        EXPECT_FALSE(terminate_process(pid));
        EXPECT_FALSE(kill_process(pid));
        EXPECT_FALSE(process_is_running(pid));
    }
    auto refused = kill_process(0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Impossible de tuer le processus 0 : No such process (os error 3)");
}
