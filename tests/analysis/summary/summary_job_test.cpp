// The AI formatting job's thread over the stand-in llama-completion,
// installed where the tool manager puts the engine, so nothing is downloaded.
#include "analysis/summary/summary_job.h"

#include "support/fake_tools.h"
#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

const std::string TRANSCRIPT = "[00:00:05] Moi : Bonjour à tous, on commence le point sur le budget.\n"
                               "[00:00:09] Participants : Merci, le budget du trimestre est validé par la direction.\n";

struct SummaryScene {
    TempFolder folder;
    fs::path data = folder.path() / "donnees";
    fs::path video = folder.path() / "cours.mkv";
    fs::path txt = folder.path() / "cours.txt";
    std::optional<FakeTool> engine;

    SummaryScene()
    {
        fs::create_directories(data / TOOLS_FOLDER / LLAMA_FOLDER);
        fs::create_directories(data / MODELS_FOLDER);
        engine.emplace(data / TOOLS_FOLDER / LLAMA_FOLDER, "llama-completion");
        write_file_text(data / MODELS_FOLDER / LANGUAGE_MODEL_FILE, "modèle");
        write_file_text(txt, TRANSCRIPT);
    }

    // Every event up to the closing of the channel; `on_event` may cancel.
    std::vector<SummaryEvent> run(const std::function<void(const SummaryEvent&, const CancelFlag&)>& on_event = {})
    {
        JobHandle<SummaryEvent> job = start_summary_job(SummaryParams{data, video}, RepaintHandle{});
        std::vector<SummaryEvent> events;
        for (;;) {
            SummaryEvent event;
            ReceiveStatus status = job.events.receive_for(event, 60s);
            if (status != ReceiveStatus::Value)
                break;
            if (on_event)
                on_event(event, job.cancel);
            events.push_back(std::move(event));
        }
        EXPECT_TRUE(job.thread.wait_for(10s));
        return events;
    }
};

std::vector<std::string> stages(const std::vector<SummaryEvent>& events)
{
    std::vector<std::string> texts;
    for (const SummaryEvent& event : events)
        if (const auto* stage = std::get_if<SummaryEvent::Stage>(&event.value))
            texts.push_back(stage->text);
    return texts;
}

} // namespace

TEST(SummaryJob, FormatsTheTranscriptAndEndsWithDone)
{
    SummaryScene scene;
    std::vector<SummaryEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<SummaryEvent::Done>(&events.back().value);
    ASSERT_NE(done, nullptr) << std::get<SummaryEvent::Failed>(events.back().value).text;
    EXPECT_EQ(done->outcome, (SummaryOutcome{"Point d'étape", scene.txt}));
    EXPECT_EQ(stages(events), (std::vector<std::string>{"Mise en forme de la transcription",
                                                        "Recherche des actions et des décisions"}));
    const std::string formatted = read_file_text(scene.txt);
    EXPECT_TRUE(formatted.starts_with("# ")) << formatted;
    EXPECT_NE(formatted.find("[00:00:09] Participants : Merci, le budget du trimestre est validé par la direction."),
              std::string::npos);
}

TEST(SummaryJob, ACancelDuringAnEngineRunLeavesTheTranscriptAsItWas)
{
    SummaryScene scene;
    scene.engine->set_mode("hang");
    std::vector<SummaryEvent> events = scene.run([](const SummaryEvent& event, const CancelFlag& cancel) {
        if (event.is<SummaryEvent::Stage>())
            cancel.raise();
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), SummaryEvent{SummaryEvent::Failed{"Travail de l'IA annulé."}});
    EXPECT_EQ(read_file_text(scene.txt), TRANSCRIPT);
}

TEST(SummaryJob, ATranscriptTooShortFailsBeforeAnyInstallation)
{
    SummaryScene scene;
    fs::remove(scene.data / MODELS_FOLDER / LANGUAGE_MODEL_FILE); // an installation would be needed
    write_file_text(scene.txt, "[00:00:05] Moi : Bonjour.\n");
    std::vector<SummaryEvent> events = scene.run();
    EXPECT_EQ(events, (std::vector<SummaryEvent>{SummaryEvent{
                          SummaryEvent::Failed{"La transcription est trop courte pour être mise en forme."}}}));
    EXPECT_FALSE(scene.engine->has_run());
}

TEST(SummaryJob, AJobWhoseWindowHasGoneEndsWithoutSendingMore)
{
    SummaryScene scene;
    JobHandle<SummaryEvent> job = start_summary_job(SummaryParams{scene.data, scene.video}, RepaintHandle{});
    job.events = Receiver<SummaryEvent>{}; // the window drops its end
    EXPECT_TRUE(job.thread.wait_for(30s));
}
