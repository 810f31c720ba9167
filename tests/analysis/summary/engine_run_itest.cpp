// run_ai_engine against the real llama-completion with a tiny random model:
// its text is nonsense, but its command line and output are the real ones.
#include "analysis/summary/engine_run.h"

#include "support/fake_tools.h"
#include "support/temp_folder.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string PROMPT = "<|im_start|>system\nTu es un assistant.<|im_end|>\n<|im_start|>user\n"
                           "[00:00:05] Moi : Bonjour à tous<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n";

} // namespace

using RealEngineRun = PeerRuns;

TEST_F(RealEngineRun, CompletesThePromptFileAndRemovesIt)
{
    TempFolder folder;
    const fs::path work = folder.path() / "cours test.analyse";
    fs::create_directories(work);
    CancelFlag cancel;
    auto answer = run_ai_engine(peers.llama_completion, peers.llama_model_eos, work, PROMPT, cancel);
    ASSERT_TRUE(answer) << answer.error();
    // The engine's logger can lose the end of its output, even all of it: only
    // the exit and the cleanup are certain.
    EXPECT_TRUE(is_valid_utf8(*answer));
    EXPECT_EQ(answer->find("<|im_start|>"), std::string::npos) << *answer; // the prompt is not echoed
    EXPECT_FALSE(fs::exists(work / "consigne-resume.txt"));

    CancelFlag raised;
    raised.raise();
    auto cancelled = run_ai_engine(peers.llama_completion, peers.llama_model_eos, work, PROMPT, raised);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Travail de l'IA annulé.");
    EXPECT_FALSE(fs::exists(work / "consigne-resume.txt"));
}
