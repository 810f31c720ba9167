#include "analysis/child_run.h"

#include "shell/pipe_readers.h"
#include "support/fake_tools.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace fs = std::filesystem;

const fs::path HELPER = MORVELA_TEST_HELPER;

std::string drain(PipeReader pipe)
{
    return drain_pipe(std::move(pipe));
}

} // namespace

TEST(ChildRun, StartsEveryChildIdleWithNullInputAndWholeArguments)
{
    TempFolder folder;
    FakeTool tool(folder.path(), "llama-completion");
    // Shell syntax and blanks must reach the child as they are, one argument each.
    const std::vector<std::string> args = {"--prompt", "Jeanne, Marc; $(touch pwned) `id` 'x' \"y\"", "",
                                           "-f", (folder.path() / "dossier avec blancs/a.wav").string()};
    auto run = run_child(ChildCommand{tool.path(), args, ReadStream::Stderr}, drain, nullptr);
    ASSERT_TRUE(run) << run.error();
    EXPECT_FALSE(run->cancelled);
    EXPECT_EQ(run->exit_code, 1); // the stand-in refuses the unknown option
    EXPECT_NE(run->output.find("error: invalid argument: --prompt"), std::string::npos);
    EXPECT_EQ(tool.args(), args);
    EXPECT_EQ(tool.stdin_target(), "/dev/null");
    EXPECT_EQ(tool.nice(), 19);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST(ChildRun, DrainsTheReadStreamWhileWaitingAndDiscardsTheOther)
{
    // A megabyte is far beyond what a pipe holds: the child only ends if it is read meanwhile.
    auto run = run_child(ChildCommand{HELPER, {"long-line", "1000000"}, ReadStream::Stdout}, drain, nullptr);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->output.size(), 1'000'000u);

    auto other = run_child(ChildCommand{HELPER, {"long-line", "1000000"}, ReadStream::Stderr}, drain, nullptr);
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->exit_code, 0);
    EXPECT_EQ(other->output, "");
}

TEST(ChildRun, ReportsExitCodesAndSignalDeathsAsTheyAre)
{
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {{{"-c", "exit 0"}, 0}, {{"-c", "exit 3"}, 3}, {{"-c", "kill -SEGV $$"}, 128 + SIGSEGV}};
    for (const Case& c : cases) {
        auto run = run_child(ChildCommand{"/bin/sh", c.args, ReadStream::Stderr}, drain, nullptr);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(run->exit_code, c.code) << c.args[1];
    }
}

// The system's text alone: each runner says which program in its own
// sentence ("FFmpeg ne démarre pas : …"), so the path is not said twice.
TEST(ChildRun, AStartFailureGivesTheSystemsTextAlone)
{
    TempFolder folder;
    const fs::path not_executable = folder.path() / "ffmpeg";
    write_file_text(not_executable, "#!/bin/sh\n");
    const std::pair<fs::path, std::string> cases[] = {
        {folder.path() / "absent", "No such file or directory (os error 2)"},
        {not_executable, "Permission denied (os error 13)"},
    };
    for (const auto& [program, text] : cases) {
        auto run = run_child(ChildCommand{program, {}, ReadStream::Stderr}, drain, nullptr);
        ASSERT_FALSE(run) << program;
        EXPECT_EQ(run.error(), text) << program;
    }
}

TEST(ChildRun, ACancelKillsAndReapsTheChild)
{
    // Raised before the start: the child is started, then killed at the first round.
    CancelFlag raised;
    raised.raise();
    auto start = Clock::now();
    auto early = run_child(ChildCommand{HELPER, {"sleep", "60000"}, ReadStream::Stderr}, drain, &raised);
    ASSERT_TRUE(early) << early.error();
    EXPECT_TRUE(early->cancelled);
    EXPECT_LT(Clock::now() - start, 10s);

    // Raised once the child has shown it runs: the loop sees it before its next wait.
    TempFolder folder;
    FakeTool tool(folder.path(), "llama-completion");
    tool.set_mode("hang");
    write_file_text(folder.path() / "p.txt", "<|im_start|>system\nx</think>\n\n");
    CancelFlag cancel;
    Clock::time_point raised_at;
    RoundHook raise_once_started = [&] {
        if (!cancel.is_raised() && tool.has_run() && tool.pid() != 0) {
            cancel.raise();
            raised_at = Clock::now();
        }
        return false;
    };
    auto run = run_child(ChildCommand{tool.path(), {"-f", (folder.path() / "p.txt").string(), "-no-cnv"},
                                      ReadStream::Stdout},
                         drain, &cancel, raise_once_started);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->cancelled);
    EXPECT_LT(Clock::now() - raised_at, 2s);
    EXPECT_FALSE(process_is_running(tool.pid()));
}
