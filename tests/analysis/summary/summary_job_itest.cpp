// The AI formatting job with the real llama-completion and a tiny random
// model: its answers are nonsense, so the job may fail on them, but it always
// ends with one final event and never damages the transcript.
#include "analysis/summary/summary_job.h"

#include "support/fake_tools.h"
#include "support/job_events.h"
#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using RealSummaryJob = PeerRuns;

TEST_F(RealSummaryJob, RunsTheInstalledEngineToAFinalEvent)
{
    TempFolder folder;
    const fs::path data = folder.path() / "donnees";
    fs::create_directories(llama_completion_path(data / TOOLS_FOLDER).parent_path());
    fs::create_directories(data / MODELS_FOLDER);
    fs::create_symlink(peers.llama_completion, llama_completion_path(data / TOOLS_FOLDER));
    fs::create_symlink(peers.llama_model_eos, data / MODELS_FOLDER / LANGUAGE_MODEL_FILE);
    const fs::path video = folder.path() / "cours.mkv";
    const std::string transcript = "[00:00:05] Moi : Bonjour à tous, on commence le point sur le budget.\n"
                                   "[00:00:09] Participants : Merci, le budget du trimestre est validé.\n";
    write_file_text(folder.path() / "cours.txt", transcript);

    JobHandle<SummaryEvent> job = start_summary_job(SummaryParams{data, video}, RepaintHandle{});
    const std::vector<SummaryEvent> events = job_events(job);
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(is<SummaryEvent::Download>(events.back()));
    EXPECT_EQ(events.front(), SummaryEvent{SummaryEvent::Stage{"Mise en forme de la transcription"}});
    const std::string text = read_file_text(folder.path() / "cours.txt");
    if (is<SummaryEvent::Done>(events.back())) {
        EXPECT_NE(text.find("[00:00:09] Participants : Merci, le budget du trimestre est validé."), std::string::npos);
    } else {
        ASSERT_TRUE(is<SummaryEvent::Failed>(events.back()));
        EXPECT_EQ(text, transcript); // a failed job leaves the transcript as it was
    }
    EXPECT_FALSE(fs::exists(folder.path() / "cours.analyse" / "consigne-resume.txt"));
}
