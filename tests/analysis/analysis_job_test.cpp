// The transcription job's shell, without any tool or with stand-ins.
#include "analysis/analysis_job.h"

#include "analysis/whisper/whisper_result.h"
#include "analysis/work_files.h"
#include "files/safe_write.h"
#include "session/video_files.h"
#include "support/fake_tools.h"
#include "support/job_events.h"
#include "support/temp_folder.h"
#include "support/whisper_json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// A video and stand-in tools whose FFmpeg makes a whole run.
struct StandInRun {
    TempFolder folder;
    fs::path data = folder.path() / "donnees";
    StandInTranscriptionTools tools{data};
    fs::path video = folder.path() / "cours.mkv";
    VideoFiles files = video_files(video);
    AnalysisParams params{data, video, {}, SpeechModel::Rapide};

    StandInRun()
    {
        tools.ffmpeg.set_mode("transcribe");
        write_file_text(video, "vidéo");
    }
};

} // namespace

TEST(AnalysisJobShell, AMissingVideoEndsWithItsOneFailedEvent)
{
    TempFolder folder;
    const fs::path video = folder.path() / "absent.mkv";
    JobHandle<AnalysisEvent> job = start_analysis_job(AnalysisParams{folder.path(), video, {}, SpeechModel::Rapide}, RepaintHandle{});
    EXPECT_EQ(job_events(job), (std::vector<AnalysisEvent>{
                                   AnalysisEvent{AnalysisEvent::Failed{"Vidéo introuvable : " + video.string()}}}));
    EXPECT_FALSE(fs::exists(folder.path() / "absent.analyse"));
}

// A whole source placed by the user in the working folder is taken as it is,
// whatever key the folder holds, and left there; the other source is
// transcribed (stand-in FFmpeg and whisper-cli).
TEST(AnalysisJobShell, AWholeSourcePlacedByTheUserIsTakenWhateverTheKeyAndKept)
{
    StandInRun run;
    const VideoFiles& files = run.files;
    fs::create_directories(files.working);
    const fs::path placed = files.working / whole_source_name(Source::Participants);
    const std::string placed_bytes =
        render_whisper_json({{2000, 3000, Source::Participants, " Phrase placée à la main"}});
    write_file_text(placed, placed_bytes);
    write_file_text(files.working / RESULTS_KEY_FILE, "clé d'une autre vidéo\n");

    JobHandle<AnalysisEvent> job = start_analysis_job(run.params, RepaintHandle{});
    const std::vector<AnalysisEvent> events = job_events(job);
    std::vector<std::string> stages;
    for (const AnalysisEvent& event : events)
        if (const auto* stage = std::get_if<AnalysisEvent::Stage>(&event.value))
            stages.push_back(stage->text);
    ASSERT_FALSE(events.empty());
    const auto* failed = std::get_if<AnalysisEvent::Failed>(&events.back().value);
    ASSERT_TRUE(is<AnalysisEvent::Done>(events.back())) << (failed ? failed->text : "");

    const std::string transcript = read_file_text(files.transcript_txt);
    EXPECT_NE(transcript.find("Participants : Phrase placée à la main"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Moi : Bonjour à tous"), std::string::npos) << transcript;
    EXPECT_EQ(std::ranges::count(stages, "Préparation de la piste « Participants »"), 0);
    EXPECT_EQ(std::ranges::count(stages, "Préparation de la piste « Moi »"), 1);
    EXPECT_EQ(read_file_text(placed), placed_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(files.working), fs::directory_iterator()), 1);
}

// After an interrupted run the working folder keeps its key; hard links to a
// file of the user's then stand at names the next run writes. The run makes
// new files there: the user's file keeps its bytes and the run succeeds.
TEST(AnalysisJobShell, HardLinksAtTheNamesARunWritesAreNeverWrittenThrough)
{
    StandInRun run;
    const VideoFiles& files = run.files;

    run.tools.whisper.set_mode("fail");
    JobHandle<AnalysisEvent> interrupted = start_analysis_job(run.params, RepaintHandle{});
    std::vector<AnalysisEvent> events = job_events(interrupted);
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(is<AnalysisEvent::Failed>(events.back()));
    ASSERT_TRUE(fs::is_regular_file(files.working / RESULTS_KEY_FILE)) << "the key stays for the next run";

    const fs::path users_file = run.folder.path() / "mes-notes.txt";
    write_file_text(users_file, "à garder");
    for (Source source : {Source::Moi, Source::Participants})
        for (const std::string& name : {extracted_track_name(source), chunk_wav_name(source)})
            fs::create_hard_link(users_file, files.working / name);

    run.tools.whisper.set_mode("normal");
    JobHandle<AnalysisEvent> rerun = start_analysis_job(run.params, RepaintHandle{});
    events = job_events(rerun);
    ASSERT_FALSE(events.empty());
    const auto* failed = std::get_if<AnalysisEvent::Failed>(&events.back().value);
    EXPECT_TRUE(is<AnalysisEvent::Done>(events.back())) << (failed ? failed->text : "");
    EXPECT_EQ(read_file_text(users_file), "à garder");
    EXPECT_EQ(fs::hard_link_count(users_file), 1u) << "the run's files went, the user's stayed";
    EXPECT_NE(read_file_text(files.transcript_txt).find("Bonjour à tous"), std::string::npos);
}

// A link to a user's file at the key's temporary name in a new working
// folder: the run writes its key into a new file, never through the link,
// and the key stands as a file of its own.
TEST(AnalysisJobShell, ALinkAtTheKeysTemporaryNameIsNeverWrittenThrough)
{
    enum class Link { Hard, Symbolic };
    for (Link link : {Link::Hard, Link::Symbolic}) {
        SCOPED_TRACE(link == Link::Hard ? "hard link" : "symbolic link");
        StandInRun run;
        const VideoFiles& files = run.files;
        const fs::path users_file = run.folder.path() / "mes-notes.txt";
        write_file_text(users_file, "à garder");
        fs::create_directories(files.working);
        const fs::path key_file = files.working / RESULTS_KEY_FILE;
        const fs::path temporary = safe_write_temporary_path(key_file);
        if (link == Link::Hard)
            fs::create_hard_link(users_file, temporary);
        else
            fs::create_symlink(users_file, temporary);

        // A failing whisper-cli ends the run with its key kept, to be read.
        run.tools.whisper.set_mode("fail");
        JobHandle<AnalysisEvent> job = start_analysis_job(run.params, RepaintHandle{});
        const std::vector<AnalysisEvent> events = job_events(job);
        ASSERT_FALSE(events.empty());
        ASSERT_TRUE(is<AnalysisEvent::Failed>(events.back()));
        EXPECT_EQ(read_file_text(users_file), "à garder");
        EXPECT_EQ(fs::hard_link_count(users_file), 1u);
        EXPECT_EQ(fs::symlink_status(key_file).type(), fs::file_type::regular);
        EXPECT_TRUE(read_file_text(key_file).starts_with("video=")) << read_file_text(key_file);
    }
}
