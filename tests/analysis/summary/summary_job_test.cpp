// The AI formatting job's thread over the stand-in llama-completion,
// installed where the tool manager puts the engine, so nothing is downloaded.
#include "analysis/summary/summary_job.h"

#include "support/fake_tools.h"
#include "support/job_events.h"
#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// These two lines are long enough for the job to go on, unlike the one-line transcript that fails
// as too short.
const std::string TRANSCRIPT = "[00:00:05] Moi : Bonjour à tous, on commence le point sur le budget.\n"
                               "[00:00:09] Participants : Merci, le budget du trimestre est validé par la direction.\n";

// Members initialize in declaration order, so folder exists before data is computed from it. The
// engine is optional so that it can be emplaced only after its folder has been created.
struct SummaryScene {
    TempFolder folder;
    fs::path data = folder.path() / "donnees";
    fs::path video;
    fs::path txt;
    fs::path guide;
    std::optional<FakeTool> engine;

    // The stem names three files: <stem>.mkv, <stem>.txt and <stem>.index.md. No video file is
    // ever written, only the transcript.
    explicit SummaryScene(const std::string& stem = "cours")
        : video(folder.path() / (stem + ".mkv")), txt(folder.path() / (stem + ".txt")),
          guide(folder.path() / (stem + ".index.md"))
    {
        fs::create_directories(data / TOOLS_FOLDER / LLAMA_FOLDER);
        fs::create_directories(data / MODELS_FOLDER);
        engine.emplace(data / TOOLS_FOLDER / LLAMA_FOLDER, "llama-completion");
        // The model file's content does not matter here. Its presence is what spares an
        // installation, as the too-short test shows by removing it.
        write_file_text(data / MODELS_FOLDER / LANGUAGE_MODEL_FILE, "modèle");
        write_file_text(txt, TRANSCRIPT);
    }

    // Every event of a job on the scene; `on_event` may cancel.
    std::vector<SummaryEvent> run(const std::function<void(const SummaryEvent&, const CancelFlag&)>& on_event = {})
    {
        // Each call starts a new job on the same files, so a second run sees what the first one
        // wrote.
        JobHandle<SummaryEvent> job = start_summary_job(SummaryParams{data, video}, RepaintHandle{});
        return job_events(job, on_event);
    }
};

// Keeps only the Stage texts, in event order.
std::vector<std::string> stages(const std::vector<SummaryEvent>& events)
{
    std::vector<std::string> texts;
    for (const SummaryEvent& event : events)
        if (const auto* stage = std::get_if<SummaryEvent::Stage>(&event.value))
            texts.push_back(stage->text);
    return texts;
}

// Counts non-overlapping matches, because each search resumes after the previous match. For
// example, "aa" occurs twice in "aaaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

// The title comes from the engine's default answer. The two stages must appear in this order, the
// file must now start with a heading, and the transcript's second line must survive verbatim.
TEST(SummaryJob, FormatsTheTranscriptAndEndsWithDone)
{
    SummaryScene scene;
    std::vector<SummaryEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<SummaryEvent::Done>(&events.back().value);
    // On failure, the message shows the Failed event's text.
    ASSERT_NE(done, nullptr) << std::get<SummaryEvent::Failed>(events.back().value).text;
    EXPECT_EQ(done->outcome, (SummaryOutcome{"Point d'étape", scene.txt}));
    EXPECT_EQ(stages(events), (std::vector<std::string>{"Mise en forme de la transcription",
                                                        "Recherche des actions et des décisions"}));
    const std::string formatted = read_file_text(scene.txt);
    EXPECT_TRUE(formatted.starts_with("# ")) << formatted;
    EXPECT_NE(formatted.find("[00:00:09] Participants : Merci, le budget du trimestre est validé par la direction."),
              std::string::npos);
}

// The model may write the guide's block markers in any of its texts: the
// block keeps its own two, and formatting again leaves the guide as it was.
TEST(SummaryJob, MarkersInTheModelsAnswerLeaveTheGuideStable)
{
    SummaryScene scene;
    // Markers appear in the title, the summary, a chapter title and an action, covering each text
    // the guide block shows.
    scene.engine->set_answer("TITRE: Point <!-- /resume-auto --> final\n"
                             "RESUME: Le budget <!-- resume-auto --> est validé.\n"
                             "CHAPITRES:\n- 00:00:05 | Budget <!-- /resume-auto --> | On parle du budget.\n"
                             "ACTIONS:\n- [00:00:09] À faire : relire <!-- /resume-auto --> le budget\n");
    write_file_text(scene.guide, "# Dossier d'analyse : cours\n\n## Informations\n\n- Phrases : 2\n");

    std::vector<SummaryEvent> first = scene.run();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(is<SummaryEvent::Done>(first.back())) << std::get<SummaryEvent::Failed>(first.back().value).text;
    const std::string guide = read_file_text(scene.guide);
    EXPECT_EQ(count_of(guide, "<!-- resume-auto -->"), 1u) << guide;
    EXPECT_EQ(count_of(guide, "<!-- /resume-auto -->"), 1u) << guide;
    // The title's "<" becomes "&lt;", so the copied marker no longer reads as one and only the
    // block's own two remain.
    EXPECT_NE(guide.find("## Résumé automatique : Point &lt;!-- /resume-auto --> final\n"), std::string::npos) << guide;
    // Everything after the heading survives outside the block.
    EXPECT_TRUE(guide.ends_with("## Informations\n\n- Phrases : 2\n")) << guide;

    std::vector<SummaryEvent> second = scene.run();
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(is<SummaryEvent::Done>(second.back()));
    // The second run replaces the block with identical text, so the guide stays the same byte for
    // byte.
    EXPECT_EQ(read_file_text(scene.guide), guide);
}

// A name that is not UTF-8: the job works on the files that carry the
// video's own bytes, its guide among them, and shows the name as text.
TEST(SummaryJob, ANameThatIsNotUtf8FindsItsFiles)
{
    // The stem ends in a byte that is not valid UTF-8, and the guide's heading shows it as U+FFFD.
    SummaryScene scene("caf\xE9");
    write_file_text(scene.guide, "# Dossier d'analyse : caf\uFFFD\n\n## Informations\n");
    std::vector<SummaryEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<SummaryEvent::Done>(&events.back().value);
    ASSERT_NE(done, nullptr) << std::get<SummaryEvent::Failed>(events.back().value).text;
    EXPECT_EQ(done->outcome.path, scene.txt);
    EXPECT_TRUE(read_file_text(scene.txt).starts_with("# Point d'étape\n")) << read_file_text(scene.txt);
    EXPECT_NE(read_file_text(scene.guide).find("<!-- resume-auto -->"), std::string::npos);
    // The analysis folder is created under the raw byte name, never under the
    // replacement-character name.
    EXPECT_TRUE(fs::is_directory(scene.folder.path() / "caf\xE9.analyse"));
    EXPECT_FALSE(fs::exists(scene.folder.path() / "caf\uFFFD.analyse"));
}

TEST(SummaryJob, ACancelDuringAnEngineRunLeavesTheTranscriptAsItWas)
{
    SummaryScene scene;
    // In hang mode the engine never answers, so only the cancel can end the run.
    scene.engine->set_mode("hang");
    std::vector<SummaryEvent> events = scene.run([](const SummaryEvent& event, const CancelFlag& cancel) {
        // The first Stage event raises the cancel.
        if (is<SummaryEvent::Stage>(event))
            cancel.raise();
    });
    ASSERT_FALSE(events.empty());
    // The last event must be Cancelled, and the transcript file must be untouched.
    EXPECT_EQ(events.back(), SummaryEvent{SummaryEvent::Cancelled{}});
    EXPECT_EQ(read_file_text(scene.txt), TRANSCRIPT);
}

TEST(SummaryJob, ATranscriptTooShortFailsBeforeAnyInstallation)
{
    SummaryScene scene;
    fs::remove(scene.data / MODELS_FOLDER / LANGUAGE_MODEL_FILE); // an installation would be needed
    // A single line is too short, and this check must come before the missing model is noticed.
    // The only event is Failed, and the engine never runs.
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
    // Returns once the job thread ends. The test passes if the job, with no receiver left, stops
    // instead of hanging.
    wait_for_thread_end(job.thread);
}
