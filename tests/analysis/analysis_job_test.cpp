// The transcription job's shell, without any tool: one final event, always.
#include "analysis/analysis_job.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace std::chrono_literals;

TEST(AnalysisJobShell, AMissingVideoEndsWithItsOneFailedEvent)
{
    TempFolder folder;
    const fs::path video = folder.path() / "absent.mkv";
    JobHandle<AnalysisEvent> job = start_analysis_job(AnalysisParams{folder.path(), video, {}, SpeechModel::Rapide}, RepaintHandle{});
    std::vector<AnalysisEvent> events;
    AnalysisEvent event;
    while (job.events.receive_for(event, 30s) == ReceiveStatus::Value)
        events.push_back(event);
    EXPECT_TRUE(job.thread.wait_for(10s));
    EXPECT_EQ(events, (std::vector<AnalysisEvent>{
                          AnalysisEvent{AnalysisEvent::Failed{"Vidéo introuvable : " + video.string()}}}));
    EXPECT_FALSE(fs::exists(folder.path() / "absent.analyse"));
}
