#include "analysis/summary/engine_run.h"

#include "support/fake_tools.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string PROMPT = "<|im_start|>system\nTu es un assistant.<|im_end|>\n<|im_start|>user\n"
                           "[00:00:05] Moi : Bonjour à tous<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";

struct EngineScene {
    TempFolder folder;
    FakeTool tool{folder.path(), "llama-completion"};
    fs::path work = folder.path() / "cours.analyse";
    // The model file is never created: only its path reaches the command line.
    fs::path model = folder.path() / "Qwen3-4B-Q4_K_M.gguf";
    fs::path prompt_file = work / "consigne-resume.txt";
    CancelFlag cancel;

    EngineScene() { fs::create_directories(work); }

    std::expected<std::string, std::string> run(const std::string& prompt = PROMPT)
    {
        return run_ai_engine(tool.path(), model, work, prompt, cancel);
    }
};

} // namespace

TEST(EngineRun, ThreadCountIsTwiceWhisperCliCount)
{
    // The count is even and lies between 2 and 6: below 4 processors gives 2, 5 rounds down to 4,
    // and 6 or more gives 6.
    const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 4},
                                                   {5, 4}, {6, 6}, {12, 6}, {64, 6}};
    for (auto [processors, threads] : cases)
        EXPECT_EQ(ai_engine_threads(processors), threads) << processors;
}

TEST(EngineRun, RunsOneCompletionOfThePromptFileAndGivesItsOutput)
{
    EngineScene scene;
    scene.tool.set_answer("TITRE: Budget\nRESUME: On parle d'argent.\n");
    auto answer = scene.run();
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "TITRE: Budget\nRESUME: On parle d'argent.\n [end of text]\n\n");
    const std::vector<std::string> expected_args = {
        "-m", scene.model.string(), "-f", scene.prompt_file.string(), "-no-cnv", "--no-display-prompt", "-n", "900",
        "--temp", "0.2", "-s", "42", "-c", "8192", "-t",
        std::to_string(ai_engine_threads(std::thread::hardware_concurrency())), "--no-warmup"};
    EXPECT_EQ(scene.tool.args(), expected_args);
    EXPECT_EQ(scene.tool.prompt(), PROMPT);
    EXPECT_EQ(scene.tool.stdin_target(), "/dev/null");
    EXPECT_EQ(scene.tool.nice(), 19);
    EXPECT_FALSE(fs::exists(scene.prompt_file));
}

TEST(EngineRun, TheFormattingStepsGetTheAnswerCleaned)
{
    EngineScene scene;
    scene.tool.set_answer("TITRE: Budget\nRESUME: On parle d'argent.\n");
    // The returned callable reads the same CancelFlag, so raising it after creation still cancels
    // the next call; its answer comes back cleaned, without the end marker.
    AiEngineRun run = installed_ai_engine(scene.tool.path(), scene.model, scene.cancel);
    auto answer = run(scene.work, PROMPT);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "TITRE: Budget\nRESUME: On parle d'argent.");

    scene.cancel.raise();
    auto cancelled = run(scene.work, PROMPT);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Travail de l'IA annulé.");
}

TEST(EngineRun, GivesCutAndMalformedAnswersAsTheyCame)
{
    // Reading them is the parser's business: the run only must not lose or invent bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", "TITRE: Point d'étape\nRESUM"}, // the first half, no end marker
        {"malformed", "Je ne sais pas quoi répondre à cette demande.\n [end of text]\n\n"},
    };
    for (const auto& [mode, expected] : cases) {
        EngineScene scene;
        scene.tool.set_answer("TITRE: Point d'étape\nRESUME: L'équipe fait le point.\n");
        scene.tool.set_mode(mode);
        auto answer = scene.run();
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, expected) << mode;
    }
}

TEST(EngineRun, FailuresGiveTheirSentenceAndRemoveThePromptFile)
{
    {
        EngineScene scene;
        scene.tool.set_mode("fail");
        auto answer = scene.run();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Le moteur d'IA s'est arrêté avec une erreur.");
        EXPECT_FALSE(fs::exists(scene.prompt_file));
    }
    {
        // The stand-in refuses a prompt beyond the context, as the real engine does.
        EngineScene scene;
        std::string long_prompt = PROMPT;
        // Inserting 30'000 characters pushes the prompt past the 8192 context that the command
        // line asks for.
        long_prompt.insert(40, std::string(30'000, 'a'));
        auto answer = scene.run(long_prompt);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Le moteur d'IA s'est arrêté avec une erreur.");
        EXPECT_FALSE(fs::exists(scene.prompt_file));
    }
}

TEST(EngineRun, AnEngineThatCannotStartLeavesThePromptFile)
{
    EngineScene scene;
    // The error carries the system's own message, and the prompt file stays with its full text.
    auto answer = run_ai_engine(scene.folder.path() / "absent", scene.model, scene.work, PROMPT, scene.cancel);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Le moteur d'IA ne démarre pas : No such file or directory (os error 2)");
    EXPECT_EQ(read_file_text(scene.prompt_file), PROMPT);
}

TEST(EngineRun, APromptThatCannotBeWrittenNamesItsFile)
{
    EngineScene scene;
    // The working folder is a regular file, so the prompt file beneath it cannot be created; the
    // error names that path and the engine never starts.
    write_file_text(scene.folder.path() / "fichier", "");
    auto answer = run_ai_engine(scene.tool.path(), scene.model, scene.folder.path() / "fichier", PROMPT, scene.cancel);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().rfind((scene.folder.path() / "fichier" / "consigne-resume.txt").string() + " : ", 0), 0u)
        << answer.error();
    EXPECT_FALSE(scene.tool.has_run());
}

TEST(EngineRun, ACancelKillsAHangingEngineAndRemovesThePromptFile)
{
    EngineScene scene;
    scene.tool.set_mode("hang");
    Clock::time_point raised_at;
    std::jthread canceller([&](std::stop_token stop) {
        // The stand-in's log says it has started; the bound keeps a broken run from waiting forever.
        for (auto until = Clock::now() + 30s; !stop.stop_requested() && Clock::now() < until;
             std::this_thread::sleep_for(5ms))
            if (scene.tool.pid() != 0)
                break;
        raised_at = Clock::now();
        scene.cancel.raise();
    });
    auto answer = scene.run();
    auto ended_at = Clock::now();
    // Joining first ensures raised_at, written on the other thread, is set before it is compared.
    canceller.join();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Travail de l'IA annulé.");
    // The run must end within 2 s of the raise and leave no engine process behind.
    EXPECT_LT(ended_at - raised_at, 2s);
    EXPECT_FALSE(process_is_running(scene.tool.pid()));
    EXPECT_FALSE(fs::exists(scene.prompt_file));
}
