// The transcription job end to end: real FFmpeg on a generated video and the
// real whisper-cli with a tiny random model (its text is nonsense, but every
// command line, file and step is the real one). The tools are installed in
// the data folder beforehand, so nothing is downloaded.
#include "analysis/analysis_job.h"

#include "analysis/whisper/whisper_result.h"
#include "support/fake_tools.h"
#include "support/job_events.h"
#include "support/temp_folder.h"
#include "support/whisper_json.h"
#include "text/utf8.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Four seconds of test pattern with a 440 Hz tone on the first audio track
// and an 880 Hz tone on the second, or the tone alone for a sound file.
void make_media(const fs::path& output, bool with_video)
{
    // -v error keeps FFmpeg quiet unless something goes wrong, -nostdin stops it reading the
    // test's input, and -y overwrites an output already there.
    std::string command = "ffmpeg -v error -nostdin -y ";
    if (with_video)
        command += "-f lavfi -i testsrc=duration=4:size=320x240:rate=10 ";
    command += "-f lavfi -i sine=frequency=440:duration=4 ";
    if (with_video)
        command += "-f lavfi -i sine=frequency=880:duration=4 -map 0:v -map 1:a -map 2:a -c:v mpeg4 ";
    // Uncompressed 16-bit PCM audio. The path is single-quoted so names with blanks or "%" reach
    // FFmpeg as one argument.
    command += "-c:a pcm_s16le '" + output.string() + "'";
    // A nonzero status fails the test and prints the command. Being a fatal assertion inside a
    // helper, it leaves only make_media, not the calling test.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The job's data folder laid out with tools and models linked in from the peers, plus the video's
// path and its working folder. run may be called several times on one scene to resume or redo a
// job.
struct AnalysisScene {
    Peers peers;
    TempFolder folder;
    // Initialised after folder, since members are built in declaration order.
    fs::path data = folder.path() / "donnees";
    fs::path video;
    fs::path work;
    // Read by run at each call, so a test can switch models between two runs on one scene.
    SpeechModel speech_model = SpeechModel::Rapide;

    AnalysisScene(Peers found, const std::string& video_name) : peers(std::move(found))
    {
        video = folder.path() / video_name;
        // The working folder is the video's stem plus ".analyse", e.g. "cours.mkv" gives
        // "cours.analyse". It is derived once here, so changing video afterwards keeps this
        // folder.
        work = folder.path() / (video.stem().string() + ".analyse");
        const fs::path tools = data / TOOLS_FOLDER;
        fs::create_directories(tools / FFMPEG_FOLDER / "bin");
        fs::create_directories(tools / WHISPER_FOLDER);
        fs::create_directories(data / MODELS_FOLDER);
        // The system FFmpeg is linked at the path the job looks up, so no tool is fetched.
        // create_symlink throws if the name already exists, so each scene needs its own fresh
        // folder.
        fs::create_symlink("/usr/bin/ffmpeg", ffmpeg_path(tools));
        fs::create_symlink(peers.whisper_cli, whisper_cli_path(tools));
        // The one tiny model stands for both: only the name the run asks for differs.
        for (const Choice<SpeechModel>& model : SPEECH_MODEL_CHOICES)
            fs::create_symlink(peers.whisper_model, data / MODELS_FOLDER / speech_model_file(model.value));
        // The voice detector model from the peers is linked under its fixed file name.
        fs::create_symlink(peers.vad_speech, data / MODELS_FOLDER / VOICE_DETECTOR_FILE);
    }

    // Every event of a job on the scene; `on_event` may cancel.
    std::vector<AnalysisEvent> run(const std::function<void(const AnalysisEvent&, const CancelFlag&)>& on_event = {})
    {
        JobHandle<AnalysisEvent> job =
            start_analysis_job(AnalysisParams{data, video, "Morvela", speech_model}, RepaintHandle{});
        return job_events(job, on_event);
    }

    // Cancelled as soon as Participants' transcription is announced: Moi is done.
    void run_until_moi_is_done()
    {
        std::vector<AnalysisEvent> cancelled = run([](const AnalysisEvent& event, const CancelFlag& cancel) {
            // The whole event is compared, so only the Stage announcing the second track raises
            // the flag; by then Moi's result is written.
            if (event == AnalysisEvent{AnalysisEvent::Stage{"Transcription de la piste « Participants »"}})
                cancel.raise();
        });
        ASSERT_FALSE(cancelled.empty());
        EXPECT_EQ(cancelled.back(), AnalysisEvent{AnalysisEvent::Cancelled{}});
        // Only Moi's one result part and origine.txt may remain: the cancel kept what was finished
        // and nothing of Participants.
        EXPECT_EQ(work_files(), (std::vector<std::string>{"moi.part0000.json", "origine.txt"}));
    }

    // Sorted so the comparison does not depend on directory order. The directory iterator throws
    // if the working folder does not exist.
    std::vector<std::string> work_files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
};

// The texts of the Stage events in order, every other kind dropped, so a test can compare the
// sequence of steps.
std::vector<std::string> stages(const std::vector<AnalysisEvent>& events)
{
    std::vector<std::string> texts;
    for (const AnalysisEvent& event : events)
        if (const auto* stage = std::get_if<AnalysisEvent::Stage>(&event.value))
            texts.push_back(stage->text);
    return texts;
}

// The Failed sentence of an event, or empty for any other kind; it explains why an assertion on
// Done did not hold.
std::string failure_of(const AnalysisEvent& event)
{
    const auto* failed = std::get_if<AnalysisEvent::Failed>(&event.value);
    return failed ? failed->text : "";
}

} // namespace

using AnalysisJob = PeerRuns;

TEST_F(AnalysisJob, TranscribesAVideoIntoItsFilesCapturesAndGuide)
{
    AnalysisScene scene(peers, "bilan 100% cours.mkv"); // a "%" must not disturb the image pattern
    make_media(scene.video, true);

    std::vector<AnalysisEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<AnalysisEvent::Done>(&events.back().value);
    // ASSERT stops the test here, since done is dereferenced below.
    ASSERT_NE(done, nullptr) << failure_of(events.back());
    const fs::path folder = scene.folder.path();
    const fs::path base = folder / "bilan 100% cours";
    const VideoFiles& files = done->outcome.files;
    // Each output sits beside the video, named by its stem plus its own extension: "bilan 100%
    // cours" gives ".json", ".srt", ".vtt", ".txt", and ".index.md" for the guide.
    EXPECT_EQ((std::array<fs::path, 5>{files.transcript_json, files.subtitles_srt, files.subtitles_vtt,
                                       files.transcript_txt, files.guide}),
              (std::array<fs::path, 5>{base.string() + ".json", base.string() + ".srt", base.string() + ".vtt",
                                       base.string() + ".txt", base.string() + ".index.md"}));
    for (const fs::path& file : {files.transcript_json, files.subtitles_srt, files.subtitles_vtt, files.transcript_txt,
                                 files.guide})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_GE(done->outcome.slide_count, 1u);
    size_t images = 0;
    // The captures folder must hold exactly slide_count entries, none of them named with the
    // "brut_" prefix.
    for (const auto& entry : fs::directory_iterator(folder / "bilan 100% cours.captures")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("brut_")) << entry.path();
        ++images;
    }
    EXPECT_EQ(images, done->outcome.slide_count);
    // "%" is linked as "%25": a viewer reads "%" as the start of an escape.
    const std::string guide = read_file_text(files.guide);
    // In the link, blanks become %20 and "%" becomes %25, while the link text keeps the name as
    // written.
    EXPECT_NE(guide.find("- Vidéo : [bilan 100% cours.mkv](bilan%20100%25%20cours.mkv)\n"), std::string::npos)
        << guide;
    EXPECT_NE(guide.find("![](bilan%20100%25%20cours.captures/0001_00h00m00s.png)"), std::string::npos) << guide;
    // The scene's default model, Rapide, must show in the transcript under that model file name.
    EXPECT_NE(read_file_text(files.transcript_json).find("\"model\": \"ggml-small-q5_1.bin\""), std::string::npos);

    // A video's full sequence: each track is prepared then transcribed, Moi before Participants,
    // then assembly, slide captures and the guide.
    EXPECT_EQ(stages(events),
              (std::vector<std::string>{"Préparation de la piste « Moi »", "Transcription de la piste « Moi »",
                                        "Préparation de la piste « Participants »",
                                        "Transcription de la piste « Participants »", "Assemblage de la transcription",
                                        "Captures des diapositives", "Écriture de l'index"}));
    for (const AnalysisEvent& event : events) {
        // A download event would mean the job did not find the tools laid out by the scene.
        EXPECT_FALSE(is<AnalysisEvent::Download>(event));
        if (const auto* percent = std::get_if<AnalysisEvent::Percent>(&event.value)) {
            // Progress tops out at 99; only the Done event marks the end.
            EXPECT_LE(percent->value, 99);
        }
    }
    // A successful run empties the working folder; on failure the first leftover name is printed.
    EXPECT_TRUE(scene.work_files().empty()) << scene.work_files().front();
}

TEST_F(AnalysisJob, ACancelKeepsTheFinishedSourceForTheNextRun)
{
    AnalysisScene scene(peers, "cours.mkv");
    make_media(scene.video, true);
    // The first run is cancelled once Moi is transcribed, leaving Moi's part in the working
    // folder.
    scene.run_until_moi_is_done();
    // A cancelled run writes no transcript beside the video.
    EXPECT_FALSE(fs::exists(scene.folder.path() / "cours.json"));
    // Moi's kept result, marked so that its reuse shows in the transcript.
    write_file_text(scene.work / "moi.part0000.json",
                    render_whisper_json({{100, 900, Source::Moi, " Résultat gardé de Moi"}}));

    // A second run on the same scene and working folder resumes from what the first one kept.
    std::vector<AnalysisEvent> resumed = scene.run();
    ASSERT_FALSE(resumed.empty());
    const auto* done = std::get_if<AnalysisEvent::Done>(&resumed.back().value);
    ASSERT_NE(done, nullptr) << failure_of(resumed.back());
    EXPECT_NE(read_file_text(done->outcome.files.transcript_txt).find("Moi : Résultat gardé de Moi"),
              std::string::npos); // Moi is not transcribed again
    // Only Participants still needs its track, and it is prepared exactly once.
    EXPECT_EQ(std::ranges::count(stages(resumed), "Préparation de la piste « Participants »"), 1);
    // Once finished, the resumed run leaves the working folder empty as well.
    EXPECT_TRUE(scene.work_files().empty());
}

// Results are taken up only by a run that would make the same ones: another
// speech model, or another video of the same stem ("cours.mkv" and
// "cours.avi" share "cours.analyse"), transcribes Moi again.
TEST_F(AnalysisJob, ResultsOfAnotherModelOrVideoAreNotReused)
{
    // Each case names what changed, for the failure messages, and alters the scene between the
    // cancelled run and the second one.
    struct Case {
        const char* what;
        std::function<void(AnalysisScene&)> change;
    };
    const Case cases[] = {
        {"the precise model", [](AnalysisScene& scene) { scene.speech_model = SpeechModel::Precis; }},
        {"a twin stem",
         [](AnalysisScene& scene) {
             // This shares the stem of "cours.mkv", and work was derived from the first name, so
             // the second run meets the same "cours.analyse" folder.
             scene.video = scene.folder.path() / "cours.avi";
             make_media(scene.video, true);
         }},
    };
    // A fresh scene per case, so each starts from an interrupted run of its own.
    for (const Case& c : cases) {
        AnalysisScene scene(peers, "cours.mkv");
        make_media(scene.video, true);
        scene.run_until_moi_is_done();
        c.change(scene);

        std::vector<AnalysisEvent> events = scene.run();
        ASSERT_FALSE(events.empty()) << c.what;
        const auto* done = std::get_if<AnalysisEvent::Done>(&events.back().value);
        ASSERT_NE(done, nullptr) << c.what << ": " << failure_of(events.back());
        // Moi prepared once in the second run shows that the kept result was not taken up.
        EXPECT_EQ(std::ranges::count(stages(events), "Préparation de la piste « Moi »"), 1) << c.what;
        // The expected model is the one the scene holds after the change: Precis in the first
        // case, the unchanged default for the twin stem.
        const std::string model(speech_model_file(scene.speech_model));
        EXPECT_NE(read_file_text(done->outcome.files.transcript_json).find("\"model\": \"" + model + "\""),
                  std::string::npos)
            << c.what;
        // The second run ends with its working folder empty in both cases.
        EXPECT_TRUE(scene.work_files().empty()) << c.what;
    }
}

// A name that is not UTF-8 keeps its bytes in every file's name; the guide is
// UTF-8 text, shows the name with U+FFFD and links to the real bytes.
TEST_F(AnalysisJob, ANameThatIsNotUtf8KeepsItsBytes)
{
    // The raw byte stays in the name, since fs::path on this platform holds paths as bytes.
    AnalysisScene scene(peers, "caf\xE9.mkv");
    make_media(scene.video, true);

    std::vector<AnalysisEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<AnalysisEvent::Done>(&events.back().value);
    ASSERT_NE(done, nullptr) << failure_of(events.back());
    const fs::path folder = scene.folder.path();
    // Every derived name keeps the same raw byte, not a replacement.
    EXPECT_EQ(done->outcome.files.guide, folder / "caf\xE9.index.md");
    EXPECT_TRUE(fs::is_regular_file(folder / "caf\xE9.txt"));
    EXPECT_TRUE(fs::is_directory(folder / "caf\xE9.captures"));
    EXPECT_TRUE(fs::is_directory(folder / "caf\xE9.analyse"));
    // No file beside the video may carry the UTF-8 bytes of U+FFFD: the replacement belongs to
    // text, never to names.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos) << entry.path();

    const std::string guide = read_file_text(done->outcome.files.guide);
    // The guide shows the byte as U+FFFD, so the guide stays valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(guide));
    EXPECT_TRUE(guide.starts_with("# Dossier d'analyse : caf\uFFFD\n")) << guide;
    // The link percent-encodes the raw byte, so it still leads to the file on disk.
    EXPECT_NE(guide.find("- Vidéo : [caf\uFFFD.mkv](caf%E9.mkv)\n"), std::string::npos) << guide;
    EXPECT_NE(guide.find("![](caf%E9.captures/0001_00h00m00s.png)"), std::string::npos) << guide;
    // The transcript's name field is UTF-8 text too, with the replacement character.
    EXPECT_NE(read_file_text(folder / "caf\xE9.json").find("\"name\": \"caf\uFFFD\""), std::string::npos);
}

TEST_F(AnalysisJob, ACancelDuringTheSlideStepEndsTheJobOnceTheTranscriptAndGuideAreWritten)
{
    AnalysisScene scene(peers, "cours.mkv");
    make_media(scene.video, true);

    // The flag goes up as soon as the slide step is announced, after the transcript files already
    // exist.
    std::vector<AnalysisEvent> events = scene.run([](const AnalysisEvent& event, const CancelFlag& cancel) {
        if (event == AnalysisEvent{AnalysisEvent::Stage{"Captures des diapositives"}})
            cancel.raise();
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), AnalysisEvent{AnalysisEvent::Cancelled{}});
    // replace_extension on a copy turns "cours.mkv" into "cours.json" and so on; all four
    // transcript files must stand beside the video.
    for (const char* extension : {"json", "srt", "vtt", "txt"})
        EXPECT_TRUE(fs::exists(fs::path(scene.video).replace_extension(extension))) << extension;
    // The guide is written even though the slide step was cancelled.
    EXPECT_TRUE(fs::exists(scene.folder.path() / "cours.index.md"));
}

TEST_F(AnalysisJob, ASoundFileHasNoSlideStep)
{
    AnalysisScene scene(peers, "appel.wav");
    // Only a tone and no picture, so the file has a single audio track.
    make_media(scene.video, false);

    std::vector<AnalysisEvent> events = scene.run();
    ASSERT_FALSE(events.empty());
    const auto* done = std::get_if<AnalysisEvent::Done>(&events.back().value);
    ASSERT_NE(done, nullptr) << failure_of(events.back());
    EXPECT_EQ(done->outcome.slide_count, 0u);
    // With one track the job handles it as Participants and skips Moi and the slide captures.
    EXPECT_EQ(stages(events), (std::vector<std::string>{"Préparation de la piste « Participants »",
                                                        "Transcription de la piste « Participants »",
                                                        "Assemblage de la transcription", "Écriture de l'index"}));
    // No captures folder is made when there is no slide step.
    EXPECT_FALSE(fs::exists(scene.folder.path() / "appel.captures"));
    // The word "impossibles" must not appear in the guide, since a sound file has no slide step to
    // report on.
    EXPECT_EQ(read_file_text(done->outcome.files.guide).find("impossibles"), std::string::npos);
}
