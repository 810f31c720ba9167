// The actions the pages call, driven through the headless app.
#include "app/app.h"

#include "analysis/cancelled_texts.h"
#include "app/app_steps.h"
#include "session/video_files.h"
#include "settings/config.h"
#include "support/app_driver.h"
#include "support/fake_tools.h"
#include "support/named_pipe.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The error a start of recording leaves on a transcription it stops. It is compared exactly, since
// the user is told where to restart it.
const char* const transcription_stopped =
    "La transcription a été arrêtée pour ne pas gêner l'enregistrement. Relancez-la depuis la page Enregistrements.";

// A job handle whose events the test sends.
template <typename Event>
std::pair<JobHandle<Event>, Sender<Event>> fed_job()
{
    // Pairs the channel's receiver with a fresh CancelFlag and a default WorkerThread in a
    // JobHandle. The sender goes back to the test, so the app sees only the events pushed by hand.
    auto [sender, receiver] = make_channel<Event>();
    return {JobHandle<Event>{std::move(receiver), CancelFlag{}, WorkerThread{}}, std::move(sender)};
}

// A driver with OBS found and a recordings folder of its own.
struct ReadyDriver : AppDriver {
    ReadyDriver()
    {
        // An OBS path and a recordings folder inside the temporary folder, added to the default
        // config, meet start_recording's two preconditions.
        obs_exe = temp.path() / "obs" / "obs64";
        config = default_config();
        config->recordings_dir = temp.path() / "videos";
    }
};

const RecorderCommand::Start* start_of(const std::vector<RecorderCommand>& commands)
{
    // Returns the Start command only when it is the single command sent. Any other count or kind
    // gives nullptr, which the tests assert against.
    return commands.size() == 1 ? std::get_if<RecorderCommand::Start>(&commands[0].value) : nullptr;
}

} // namespace

TEST(AppRequests, OpenersReachTheDesktopAndMarkersTheWorkerInOrder)
{
    ReadyDriver d;
    App& app = d.start();
    // Clears the commands sent while starting, so only those caused by the requests are counted
    // below.
    d.take_commands();
    // Openers and markers are mixed so the test can check that desktop requests go to their
    // services while markers become recorder commands, in the order given.
    app.requests = {RevealFile{"/videos/a.mp4"}, MarkMoment{}, OpenFile{"/videos/a.txt"}, MarkGuest{},
                    OpenNotificationSettings{}, RevealFile{"/videos"}};
    EXPECT_TRUE(run_app_requests(app));
    EXPECT_TRUE(app.requests.empty());
    EXPECT_EQ(d.revealed, (std::vector<fs::path>{"/videos/a.mp4", "/videos"}));
    EXPECT_EQ(d.opened, std::vector<fs::path>{"/videos/a.txt"});
    EXPECT_EQ(d.notification_settings_opened, 1);
    // Only the two markers reach the recorder, MarkerMoment before MarkerGuest.
    const std::vector<RecorderCommand> sent = d.take_commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(is<RecorderCommand::MarkerMoment>(sent[0]));
    EXPECT_TRUE(is<RecorderCommand::MarkerGuest>(sent[1]));

    // A system without an opener: the request does nothing.
    app.services.reveal_in_explorer = nullptr;
    app.services.open_with_default_program = nullptr;
    app.services.open_notification_settings = nullptr;
    app.requests = {RevealFile{"/videos"}, OpenFile{"/videos/a.txt"}, OpenNotificationSettings{}};
    // With null services the requests are still consumed and the call still returns true. The
    // revealed list keeps its two earlier entries.
    EXPECT_TRUE(run_app_requests(app));
    EXPECT_EQ(d.revealed.size(), 2u);
}

TEST(AppStartRecording, NeedsOBSAndARecordingsFolder)
{
    struct Case {
        bool obs;
        std::optional<fs::path> folder;
    };
    // Two failing cases: no OBS with an absolute folder, then OBS with a relative folder. Each
    // gives the same banner, stays Idle and sends nothing to the recorder.
    for (const Case& c : {Case{false, fs::path("/tmp")}, Case{true, fs::path("relatif")}}) {
        ReadyDriver d;
        if (!c.obs)
            d.obs_exe.reset();
        d.config->recordings_dir = c.folder;
        App& app = d.start();
        app.start_recording(false);
        EXPECT_EQ(app.banner, "OBS ou le dossier des enregistrements est introuvable.");
        EXPECT_TRUE(is<RecState::Idle>(app.rec_state));
        EXPECT_TRUE(d.take_commands().empty());
    }
}

TEST(AppStartRecording, StopsRunningJobsAndSendsTheChoices)
{
    ReadyDriver d;
    d.monitors = {Monitor{"0", "Écran 1", 1920, 1080, false}, Monitor{"1", "Écran 2", 2560, 1440, true}};
    d.config->quality = Quality::Haute;
    d.config->visio = VisioKind::Webex;
    d.config->mic_device = "micro-1";
    App& app = d.start();
    auto [analysis, analysis_events] = fed_job<AnalysisEvent>();
    auto [summary, summary_events] = fed_job<SummaryEvent>();
    // The cancel flags are copied before the handles move into the app. is_raised on these copies
    // below shows the raise made through the moved handles.
    const CancelFlag analysis_cancel = analysis.cancel;
    const CancelFlag summary_cancel = summary.cancel;
    app.analysis_job.handle = std::move(analysis);
    app.analysis_job.stage = "Reconnaissance vocale…";
    app.summary_job.handle = std::move(summary);
    app.notices = {"ancien avis"};
    app.banner = "ancienne erreur";
    // A stale peak from an earlier sound test, which starting a recording must clear.
    app.sound_test.peaks[1] = -20.0f;
    app.pages.record.session_name = "Chimie";

    // Passing true asks for the sound test. It is started in the app, and the Start request
    // carries it below.
    app.start_recording(true);

    EXPECT_TRUE(analysis_cancel.is_raised());
    EXPECT_TRUE(summary_cancel.is_raised());
    EXPECT_FALSE(app.analysis_job.running());
    // The stopped transcription keeps a message and an empty stage, while the stopped summary is
    // left without any error.
    EXPECT_EQ(app.analysis_job.error, transcription_stopped);
    EXPECT_EQ(app.analysis_job.stage, "");
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_FALSE(app.summary_job.error);
    // Old notices and the old banner are cleared, so the new recording starts on a clean page.
    EXPECT_TRUE(app.notices.empty());
    EXPECT_FALSE(app.banner);
    EXPECT_TRUE(app.sound_test.running);
    EXPECT_FALSE(app.sound_test.peaks[1]);
    ASSERT_TRUE(is<RecState::Starting>(app.rec_state));
    EXPECT_EQ(get_if<RecState::Starting>(app.rec_state)->text, "Démarrage…");

    const auto commands = d.take_commands();
    const RecorderCommand::Start* start = start_of(commands);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->request.obs_exe, *d.obs_exe);
    EXPECT_EQ(start->request.session_name, "Chimie");
    EXPECT_EQ(start->request.recordings_dir, d.temp.path() / "videos");
    ASSERT_TRUE(start->request.monitor);
    EXPECT_EQ(start->request.monitor->id, "1"); // the primary screen
    EXPECT_EQ(start->request.mic_device, "micro-1");
    // No output device was configured, so the request carries none.
    EXPECT_FALSE(start->request.output_device);
    EXPECT_TRUE(start->request.sound_test);
    EXPECT_EQ(start->request.quality, Quality::Haute);
    EXPECT_EQ(start->request.visio, VisioKind::Webex);
}

TEST(AppStartRecording, AScreenIndexOutsideTheListGivesNoScreen)
{
    ReadyDriver d;
    d.monitors = {Monitor{"0", "Écran 1", 1920, 1080, true}, Monitor{"1", "Écran 2", 1920, 1080, false}};
    App& app = d.start();
    // Index 3 is past the two monitors. The request then has no monitor at all, even though a
    // primary screen exists.
    app.screen_index = 3;
    app.start_recording(false);
    const auto commands = d.take_commands();
    ASSERT_NE(start_of(commands), nullptr);
    EXPECT_FALSE(start_of(commands)->request.monitor);
}

TEST(AppStartRecording, AFailedSettingsWriteStaysSilent)
{
    ReadyDriver d;
    // The data folder's path is a regular file, so every settings write fails.
    d.data_folder = d.temp.path() / "un-fichier";
    write_file_text(*d.data_folder, "pas un dossier");
    App& app = d.start();
    app.config.quality = Quality::Economique;
    app.start_recording(false);
    // start_recording saves settings in the background. After the write ends, the next frame must
    // show no banner for its failure, and the in-memory choice stays.
    ASSERT_TRUE(app.settings_save.wait_idle(10s));
    d.frame();
    EXPECT_FALSE(app.banner);
    EXPECT_EQ(app.config.quality, Quality::Economique);

    // The same failure from a settings control is shown.
    app.save_settings();
    ASSERT_TRUE(app.settings_save.wait_idle(10s));
    d.frame();
    ASSERT_TRUE(app.banner);
    // An explicit save reports the same failure on the banner, starting with "Écriture de ".
    EXPECT_EQ(app.banner->rfind("Écriture de ", 0), 0u) << *app.banner;
}

TEST(AppSaveSettings, WritesTheChoicesOffTheFrame)
{
    AppDriver d;
    App& app = d.start();
    app.config.quality = Quality::Haute;
    app.config.visio = VisioKind::GoogleMeet;
    // save_settings leaves the in-memory values as set and writes off the frame. wait_idle lets
    // the file be read back with load_config.
    app.save_settings();
    EXPECT_EQ(app.config.quality, Quality::Haute);
    EXPECT_EQ(app.config.visio, VisioKind::GoogleMeet);
    ASSERT_TRUE(app.settings_save.wait_idle(10s));
    const Config saved = load_config(*d.data_folder);
    EXPECT_EQ(saved.quality, Quality::Haute);
    EXPECT_EQ(saved.visio, VisioKind::GoogleMeet);

    // Without a data folder: in memory only, nothing reported.
    AppDriver none;
    none.data_folder.reset();
    App& memory_only = none.start();
    memory_only.config.quality = Quality::Economique;
    memory_only.config.visio = VisioKind::Autre;
    memory_only.save_settings();
    // Without a data folder no write starts at all: busy is already false right after the call,
    // and the next frame sets no banner.
    EXPECT_FALSE(memory_only.settings_save.busy());
    none.frame();
    EXPECT_EQ(memory_only.config.quality, Quality::Economique);
    EXPECT_EQ(memory_only.config.visio, VisioKind::Autre);
    EXPECT_FALSE(memory_only.banner);
}

// The record page's rows are derived at every frame from the last system
// reading (the windows, the free space), which is read again every two
// seconds while the page shows them, or at once when asked.
TEST(ReadinessRows, FourRowsFromASystemReadingAskedAgainEveryTwoSecondsOrAtOnce)
{
    ReadyDriver d;
    // A large amount of free space, so the disk row is not the concern here.
    d.free_bytes = [](const fs::path&) { return std::optional<uint64_t>(1'000'000'000'000); };
    App& app = d.start();
    app.page = Page::Record;
    app.pages.record.uses_headset = false;
    // read_page_facts_now takes a reading at once. rows refers to app.facts.checks, so it shows
    // every later reading without being taken again.
    read_page_facts_now(app);
    const std::vector<CheckRow>& rows = app.facts.checks;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, "Son de la réunion");
    EXPECT_EQ(rows[1].title, "Espace disque");
    EXPECT_EQ(rows[2], (CheckRow{"Sans casque, votre micro risque de reprendre la voix des autres (écho) et de gêner la "
                                 "transcription. Un casque est recommandé.",
                                 "Casque", CheckLevel::Warning, CheckFix::NoFix}));
    EXPECT_EQ(rows[3], (CheckRow{"Activez « Ne pas déranger » dans Windows pour que vos notifications "
                                 "personnelles ne soient pas enregistrées.",
                                 "Notifications", CheckLevel::Warning, CheckFix::NotificationSettings}));
    // No meeting window exists yet, so the meeting sound row is a warning.
    EXPECT_EQ(rows[0].level, CheckLevel::Warning); // no Zoom meeting open

    // Within two seconds the windows are not read again; the page's own
    // choices show at once.
    d.windows = {WindowInfo{"Réunion Zoom", "ConfMultiTabContentWndClass", "zoom.exe"}};
    app.pages.record.uses_headset = true;
    // At 1999 ms the windows are not read again, so row 0 stays a warning although a meeting
    // window now exists. The headset row already follows the page's new choice.
    d.advance(1999ms);
    read_page_facts_now(app);
    EXPECT_EQ(rows[0].level, CheckLevel::Warning);
    EXPECT_EQ(rows[2], (CheckRow{"Casque utilisé : pas d'écho.", "Casque", CheckLevel::Ready, CheckFix::NoFix}));

    // One more millisecond reaches two seconds, the windows are read again and row 0 turns Ready.
    d.advance(1ms);
    read_page_facts_now(app);
    EXPECT_EQ(rows[0].level, CheckLevel::Ready);

    d.windows.clear();
    // ChecksAsked forces a reading before the two seconds are up. The emptied window list makes
    // row 0 a warning again.
    raise_fact_trigger(app.facts, FactTrigger::ChecksAsked);
    read_page_facts_now(app);
    EXPECT_EQ(rows[0].level, CheckLevel::Warning);
    EXPECT_EQ(d.window_looks, 0) << "the interface thread never lists the windows for the rows";
    EXPECT_EQ(d.window_readings, 3) << "one reading at the first show, one two seconds later, one asked";
}

TEST(ReadinessRows, TheFreeSpaceIsMeasuredOffTheFrameAndShownOnceBack)
{
    ReadyDriver d;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The free-space measure blocks until release is set, as a slow network folder would, so the
    // frame must not wait for it.
    d.free_bytes = [released](const fs::path&) {
        released.wait(); // a slow network folder
        return std::optional<uint64_t>(10'000); // far too little for three hours
    };
    App& app = d.start();
    app.page = Page::Record;
    read_page_facts(app); // returns while the measure is held
    ASSERT_EQ(app.facts.checks.size(), 4u);
    // While the measure is still running, the disk row shows unknown space as a warning.
    EXPECT_EQ(app.facts.checks[1].text, "Espace libre inconnu.");
    EXPECT_EQ(app.facts.checks[1].level, CheckLevel::Warning);

    release.set_value();
    // Waits for the background system reading to end before the next frame takes its result.
    ASSERT_TRUE(app.facts.system.wait_idle(10s));
    read_page_facts(app); // not due again, but the measure that came back is shown
    // 10'000 free bytes give a blocking disk row, whose fix offers the economic quality.
    EXPECT_EQ(app.facts.checks[1].level, CheckLevel::Blocking);
    EXPECT_EQ(app.facts.checks[1].fix, CheckFix::EconomicQuality);
}

TEST(AppApplyRecordingsDir, TrimsCreatesSavesOrExplains)
{
    struct Case {
        std::string typed;        // "$" stands for the test's folder
        bool applied;             // the folder is created and saved, the banner cleared
        std::string banner_start; // otherwise the banner's start ("-" : left as it was)
    };
    // Spaces and quotes around the path are trimmed. A relative path gets an explanation. The
    // current folder and a blank entry change nothing, banner included. A path under a regular
    // file fails to be created, and the banner names the folder.
    const Case cases[] = {
        {"  $/Cours  ", true, ""},
        {"\"$/Cours\"", true, ""},
        {" \"$/Cours\" ", true, ""},
        {"Cours", false, "Le dossier doit être un chemin complet, par exemple C:\\Users\\vous\\Videos."},
        {"$/videos/", false, "-"}, // the current folder
        {"   ", false, "-"},
        {"$/fichier/Cours", false, "Dossier inutilisable ($/fichier/Cours) : "},
    };
    for (const Case& c : cases) {
        ReadyDriver d;
        const std::string root = d.temp.path().string();
        // Replaces every $ with the temporary folder's path, searching again after each
        // replacement.
        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find('$')) != std::string::npos;)
                text.replace(at, 1, root);
            return text;
        };
        // A regular file named fichier, so creating a folder beneath it must fail.
        write_file_text(d.temp.path() / "fichier", "");
        App& app = d.start();
        app.banner = "avant";
        app.pages.settings.recordings_dir_text = expand(c.typed);
        app.apply_recordings_dir();
        ASSERT_TRUE(app.recordings_dir_creation.wait_idle(10s));
        d.frame(); // takes the folder made off the frame
        // Applying also saves settings in the background, so the test waits before reading the
        // saved file.
        ASSERT_TRUE(app.settings_save.wait_idle(10s));
        if (c.applied) {
            EXPECT_FALSE(app.banner) << c.typed;
            EXPECT_TRUE(fs::is_directory(d.temp.path() / "Cours")) << c.typed;
            EXPECT_EQ(app.config.recordings_dir, d.temp.path() / "Cours") << c.typed;
            EXPECT_EQ(load_config(*d.data_folder).recordings_dir, d.temp.path() / "Cours") << c.typed;
        } else {
            EXPECT_EQ(app.config.recordings_dir, d.temp.path() / "videos") << c.typed;
            if (c.banner_start == "-") {
                EXPECT_EQ(app.banner, "avant") << c.typed;
            } else {
                ASSERT_TRUE(app.banner) << c.typed;
                // Only the start is compared, since the system's error detail follows it.
                EXPECT_EQ(app.banner->rfind(expand(c.banner_start), 0), 0u) << *app.banner;
            }
        }
    }
}

TEST(AppApplyRecordingsDir, TheFolderIsMadeOffTheFrameAndTakenOnceMade)
{
    ReadyDriver d;
    const fs::path chosen = d.temp.path() / "Cours";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> made_on_frame = false;
    const std::thread::id frame_thread = std::this_thread::get_id();
    // The folder maker records whether it ran on the test's thread, the one that calls frame. It
    // then waits up to ten seconds before creating, so the state while creation is pending can be
    // checked.
    d.create_folders = [&, released](const fs::path& folder) {
        made_on_frame = std::this_thread::get_id() == frame_thread;
        released.wait_for(10s); // a drive waking up; bounded so that a frame that waits here still ends
        std::error_code error;
        fs::create_directories(folder, error);
        return error;
    };
    App& app = d.start();
    app.banner = "avant";
    app.pages.settings.recordings_dir_text = chosen.string();
    app.apply_recordings_dir();
    // A frame during the pending creation must leave the config and the banner as they were.
    d.frame();
    EXPECT_EQ(app.config.recordings_dir, d.temp.path() / "videos"); // not taken before it exists
    EXPECT_EQ(app.banner, "avant");

    release.set_value();
    ASSERT_TRUE(app.recordings_dir_creation.wait_idle(10s));
    d.frame();
    // The creation ran on another thread, not on the one that draws the frames.
    EXPECT_FALSE(made_on_frame);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(app.config.recordings_dir, chosen);
    EXPECT_FALSE(app.banner);
    // The folder taken is also written to the saved settings.
    EXPECT_EQ(d.saved_config()["recordings_dir"], chosen.string());
}

TEST(AppTranscriptionModel, OnlyTheExactWordRapideGivesTheSmallModel)
{
    AppDriver d;
    App& app = d.start();
    // Only the exact lowercase word selects Rapide. A capitalised word, another word or an empty
    // value all give Precis.
    for (auto [stored, model] : {std::pair{"rapide", SpeechModel::Rapide},
                                 std::pair{"Rapide", SpeechModel::Precis},
                                 std::pair{"precis", SpeechModel::Precis},
                                 std::pair{"", SpeechModel::Precis}}) {
        auto config = deserialize_config(std::string(R"({"transcription_model": ")") + stored + "\"}");
        ASSERT_TRUE(config) << stored;
        EXPECT_EQ(config->transcription_model, model) << stored;
    }
    EXPECT_FALSE(app.transcription_tools_ready()); // nothing installed in the data folder
}

TEST(AppJobActions, WithoutADataFolderOnlyTheErrorChanges)
{
    AppDriver d;
    d.data_folder.reset();
    App& app = d.start();
    app.analysis_job.stage = "gardé";
    app.summary_job.stage = "gardé aussi";
    // Both starts fail for lack of a data folder: only the errors are set, and the stages set
    // before are kept.
    app.start_transcription("/nulle/part.mkv");
    app.start_summary("/nulle/part.mkv");
    EXPECT_EQ(app.analysis_job.error, "Dossier de données introuvable : transcription impossible.");
    EXPECT_EQ(app.analysis_job.stage, "gardé");
    EXPECT_EQ(app.summary_job.error, "Dossier de données introuvable : résumé impossible.");
    EXPECT_EQ(app.summary_job.stage, "gardé aussi");
    EXPECT_FALSE(app.transcription_tools_ready());
}

TEST(AppJobActions, ANewJobReplacesAndStopsTheRunningOne)
{
    AppDriver d;
    App& app = d.start();
    auto [analysis, analysis_events] = fed_job<AnalysisEvent>();
    auto [summary, summary_events] = fed_job<SummaryEvent>();
    const CancelFlag analysis_cancel = analysis.cancel;
    const CancelFlag summary_cancel = summary.cancel;
    app.analysis_job.handle = std::move(analysis);
    app.analysis_job.error = "ancienne";
    app.summary_job.handle = std::move(summary);

    const fs::path video = d.temp.path() / "absente.mkv";
    // Starting new jobs raises the cancel of the fed ones and replaces them with real jobs. The
    // old error is cleared, and the target and stage are set.
    app.start_transcription(video);
    app.start_summary(video);
    EXPECT_TRUE(analysis_cancel.is_raised());
    EXPECT_TRUE(summary_cancel.is_raised());
    EXPECT_TRUE(app.analysis_job.running());
    EXPECT_EQ(app.analysis_job.stage, "Démarrage de la transcription…");
    EXPECT_EQ(app.analysis_job.target, video);
    EXPECT_FALSE(app.analysis_job.error);
    EXPECT_TRUE(app.summary_job.running());
    EXPECT_EQ(app.summary_job.stage, "Démarrage du résumé…");

    // Both real jobs end at once on a video that does not exist.
    ASSERT_TRUE(app.analysis_job.handle->thread.wait_for(30s));
    ASSERT_TRUE(app.summary_job.handle->thread.wait_for(30s));
    // The frame takes the jobs' final events. The transcription reports the missing video and
    // drops its target, while the summary only has to report some error.
    d.frame();
    EXPECT_FALSE(app.analysis_job.running());
    EXPECT_EQ(app.analysis_job.error, "Vidéo introuvable : " + video.string());
    EXPECT_FALSE(app.analysis_job.target);
    EXPECT_FALSE(app.summary_job.running());
    EXPECT_TRUE(app.summary_job.error);
}

// A cancel raised while the slide images are taken: the transcript files are
// written by then, so the guide is written too, with the images made so far,
// and the transcription still ends cancelled.
TEST(AppJobActions, ACancelDuringTheCapturesStillWritesTheGuide)
{
    ReadyDriver d;
    StandInTranscriptionTools tools(*d.data_folder);
    tools.ffmpeg.set_mode("hang-slides"); // two images made, then FFmpeg hangs
    // A named pipe beside the fake FFmpeg. Reading it returns once the tool reaches the captures,
    // and call_beside_job_pipe watches the job's thread so an early end fails the test instead of
    // blocking it.
    const fs::path ready = tools.ffmpeg.path().string() + ".ready";
    ASSERT_TRUE(make_named_pipe(ready));
    const fs::path video = d.temp.path() / "cours.mkv";
    write_file_text(video, "vidéo");
    const VideoFiles files = video_files(video);

    App& app = d.start();
    app.start_transcription(video);
    ASSERT_TRUE(call_beside_job_pipe(ready, [&] { return read_file_text(ready); },
                                     [&] { return app.analysis_job.handle->thread.is_finished(); }))
        << "the transcription ended before FFmpeg reached the captures";
    // The transcript is already written when the captures begin, which is why a cancel here still
    // leaves material for the guide.
    EXPECT_TRUE(fs::exists(files.transcript_txt));
    app.cancel_transcription();
    // Every event the job sends comes with a repaint request; the second is
    // only how often the loop looks again.
    while (app.analysis_job.running()) {
        (void)d.wait_for_repaint(1s);
        d.frame();
    }

    // The job ends cancelled with no result, yet the guide counts one capture and links the first
    // image.
    EXPECT_EQ(app.analysis_job.error, TRANSCRIPTION_CANCELLED_TEXT);
    EXPECT_FALSE(app.analysis_job.result);
    const std::string guide = read_file_text(files.guide);
    EXPECT_NE(guide.find("- Captures de diapositives : 1\n"), std::string::npos) << guide;
    EXPECT_NE(guide.find("![](cours.captures/0001_00h00m00s.png)"), std::string::npos) << guide;
    // The second image was logged last, perhaps half written: it goes.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.captures), fs::directory_iterator()), 1);
}

TEST(AppObsInstall, WithoutADataFolderOnlyTheErrorIsSet)
{
    AppDriver d;
    d.data_folder.reset();
    App& app = d.start();
    // Without a data folder only the error is set: no job starts and no progress is shown.
    app.start_obs_install();
    EXPECT_EQ(app.obs_install.error, "Dossier de données introuvable : impossible d'installer OBS.");
    EXPECT_FALSE(app.obs_install.job);
    EXPECT_FALSE(app.obs_install.progress);
}

TEST(AppObsInstall, ProgressAndDoneInOneFrame)
{
    AppDriver d;
    App& app = d.start();
    const fs::path obs = *d.data_folder / "obs";
    // Two installed versions; once 31.1.2 is done, the older copy must be removed.
    fs::create_directories(obs / "30.0.0");
    fs::create_directories(obs / "31.1.2");
    auto [sender, receiver] = make_channel<ObsInstallEvent>();
    app.obs_install.job = JobHandle<ObsInstallEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    // The zero-by-zero progress a started installation shows.
    app.obs_install.progress = std::pair<uint64_t, uint64_t>(0, 0);
    // All events, including a Failed after Done, are queued before a single frame handles them.
    for (ObsInstallEvent event : {ObsInstallEvent{ObsInstallEvent::Started{}},
                                  ObsInstallEvent{ObsInstallEvent::Progress{{"31.1.2", 50, 200}}},
                                  ObsInstallEvent{ObsInstallEvent::Extracting{"31.1.2"}},
                                  ObsInstallEvent{ObsInstallEvent::Done{{"31.1.2", true}}},
                                  ObsInstallEvent{ObsInstallEvent::Failed{"après la fin"}}})
        sender.send(event);
    // Set before the frame so that, after Done, OBS is found in the new copy and becomes
    // app.obs_path.
    d.obs_exe = obs / "31.1.2" / "bin" / "64bit" / "obs64";

    d.frame();
    EXPECT_FALSE(app.obs_install.job);
    EXPECT_FALSE(app.obs_install.progress);
    EXPECT_FALSE(app.obs_install.error); // nothing after Done is handled
    EXPECT_EQ(app.config.obs_version, "31.1.2");
    EXPECT_EQ(app.obs_path, d.obs_exe);
    // The new version is also written to the saved settings, off the frame.
    ASSERT_TRUE(app.settings_save.wait_idle(10s));
    EXPECT_EQ(load_config(*d.data_folder).obs_version, "31.1.2");
    // The old copy goes, off the frame.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fs::exists(obs / "30.0.0") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(fs::exists(obs / "30.0.0"));
    EXPECT_TRUE(fs::exists(obs / "31.1.2"));
}

TEST(AppObsInstall, AFailureEndsTheInstallationAndStaysShown)
{
    AppDriver d;
    App& app = d.start();
    app.obs_install.auto_started = true; // the preparation screen would start another
    auto [sender, receiver] = make_channel<ObsInstallEvent>();
    app.obs_install.job = JobHandle<ObsInstallEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    // Progress of 10 against a total of 0 is shown as is, even with an unknown total.
    sender.send(ObsInstallEvent{ObsInstallEvent::Progress{{"31.1.2", 10, 0}}});
    d.frame();
    EXPECT_EQ(app.obs_install.progress, (std::pair<uint64_t, uint64_t>(10, 0)));
    sender.send(ObsInstallEvent{ObsInstallEvent::Failed{"Téléchargement impossible."}});
    // Failed clears the job and the progress, keeps the error shown, and leaves obs_path empty.
    d.frame();
    EXPECT_FALSE(app.obs_install.job);
    EXPECT_FALSE(app.obs_install.progress);
    EXPECT_EQ(app.obs_install.error, "Téléchargement impossible.");
    EXPECT_FALSE(app.obs_path);
}

TEST(AppObsInstall, TheRealWorkerMakesTheCopyAndTheFramesFollowItToTheEnd)
{
    AppDriver d;
    const fs::path system_obs = d.temp.path() / "usr" / "bin" / "obs";
    fs::create_directories(system_obs.parent_path());
    // A system obs script that prints a version line. The environment variable set below names it,
    // and 30.1.2 is the version the copy must end with.
    write_file_text(system_obs, "#!/bin/sh\necho 'OBS Studio - 30.1.2-1+b1 (linux)'\n");
    // owner_all makes the script executable for the worker.
    fs::permissions(system_obs, fs::perms::owner_all);
    ScopedEnv env;
    env.set("MORVELA_SYSTEM_OBS", system_obs.string());
    App& app = d.start();
    app.obs_install.error = "échec précédent";
    // Starting clears the previous error, creates the job and shows a zero progress.
    app.start_obs_install();
    EXPECT_TRUE(app.obs_install.job);
    EXPECT_EQ(app.obs_install.progress, (std::pair<uint64_t, uint64_t>(0, 0)));
    EXPECT_FALSE(app.obs_install.error);

    // Where the finished copy is expected: the data folder's obs/30.1.2 tree.
    d.obs_exe = *d.data_folder / "obs" / "30.1.2" / "bin" / "64bit" / "obs64";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Frames run until the job is gone or 30 seconds pass, each one taking the worker's events as
    // they come.
    while (app.obs_install.job && std::chrono::steady_clock::now() < deadline) {
        d.frame();
        std::this_thread::yield();
    }
    EXPECT_FALSE(app.obs_install.job);
    EXPECT_FALSE(app.obs_install.error);
    EXPECT_EQ(app.config.obs_version, "30.1.2");
    EXPECT_EQ(app.obs_path, d.obs_exe);
    // The copied executable exists as a regular file at the expected path.
    EXPECT_TRUE(fs::is_regular_file(*d.obs_exe));
}
