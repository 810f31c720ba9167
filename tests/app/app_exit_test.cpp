// The window's exit: every worker it follows is stopped and waited for, each
// wait bounded, and no child program of a job outlives it.
#include "app/app.h"

#include "support/app_driver.h"
#include "support/fake_tools.h"
#include "support/named_pipe.h"
#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A worker that ends once its flag is raised, as every real one does at its
// next check point.
struct StandInWorker {
    CancelFlag cancel;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    WorkerThread thread = WorkerThread::start([cancel = cancel, ended = ended] {
        cancel.wait_raised();
        ended->store(true);
    });
};

template <typename Event>
JobHandle<Event> handle_of(StandInWorker& worker)
{
    return JobHandle<Event>{make_channel<Event>().receiver, worker.cancel, std::move(worker.thread)};
}

// The test process's children of that command name that still exist
// (zombies included: a child nobody waited for is left too).
int children_named(const std::string& name)
{
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == name)
            ++count;
    }
    return count;
}

} // namespace

TEST(AppExit, StopsEveryWorkerTheWindowFollowsAndWaitsForIt)
{
    AppDriver idle;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(idle.start().on_exit());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s); // nothing to wait for, nothing slept

    AppDriver d;
    App& app = d.start();
    std::vector<StandInWorker> workers(6);
    app.analysis_job.handle = handle_of<AnalysisEvent>(workers[0]);
    app.summary_job.handle = handle_of<SummaryEvent>(workers[1]);
    app.obs_install.job = handle_of<ObsInstallEvent>(workers[2]);
    app.update_ui.auto_check = handle_of<UpdateCheckResult>(workers[3]);
    app.update_ui.manual_check = handle_of<UpdateCheckResult>(workers[4]);
    app.update_ui.state.value = UpdateState::Downloading{std::make_shared<std::atomic<uint64_t>>(0), Manifest{},
                                                         make_channel<DownloadResult>().receiver,
                                                         std::move(workers[5].thread), workers[5].cancel};
    EXPECT_TRUE(app.on_exit());
    for (size_t i = 0; i < workers.size(); ++i) {
        EXPECT_TRUE(workers[i].cancel.is_raised()) << i;
        EXPECT_TRUE(workers[i].ended->load()) << i;
    }
}

TEST(AppExit, AWorkerThatIgnoresItsFlagIsLeftOnceTheBoundHasPassed)
{
    AppDriver d;
    App& app = d.start();
    std::promise<void> release;
    WorkerThread stuck = WorkerThread::start([released = release.get_future().share()] { released.wait(); });
    app.summary_job.handle =
        JobHandle<SummaryEvent>{make_channel<SummaryEvent>().receiver, CancelFlag{}, std::move(stuck)};

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(app.on_exit()); // the window then ends the process at once
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, workers_exit_bound);
    EXPECT_LT(waited, workers_exit_bound + 2s);
    release.set_value();
}

// The probe and the loudness runs of a transcription, FFmpeg hanging in
// each: the exit kills it and waits for it like every other child run.
TEST(AppExit, NoChildProgramOfATranscriptionOutlivesIt)
{
    for (const std::string mode : {"hang", "hang-loudness"}) {
        SCOPED_TRACE(mode);
        AppDriver d;
        const fs::path tools = *d.data_folder / TOOLS_FOLDER;
        const fs::path models = *d.data_folder / MODELS_FOLDER;
        fs::create_directories(ffmpeg_path(tools).parent_path());
        fs::create_directories(whisper_cli_path(tools).parent_path());
        fs::create_directories(models);
        FakeTool ffmpeg(ffmpeg_path(tools).parent_path(), "ffmpeg");
        FakeTool whisper(whisper_cli_path(tools).parent_path(), "whisper-cli");
        for (const Choice<SpeechModel>& model : SPEECH_MODEL_CHOICES)
            write_file_text(models / speech_model_file(model.value), "modèle");
        write_file_text(models / VOICE_DETECTOR_FILE, "modèle");
        ffmpeg.set_mode(mode);
        const fs::path ready = ffmpeg.path().string() + ".ready";
        ASSERT_TRUE(make_named_pipe(ready));
        const fs::path video = d.temp.path() / "cours.mkv";
        write_file_text(video, "vidéo");

        App& app = d.start();
        app.start_transcription(video);
        auto hanging = call_beside_pipe(ready, [&] { return read_file_text(ready); }, 30s);
        ASSERT_TRUE(hanging) << "FFmpeg never said it hangs";
        ASSERT_EQ(children_named("ffmpeg"), 1);

        EXPECT_TRUE(app.on_exit());
        EXPECT_EQ(children_named("ffmpeg"), 0);
        ASSERT_TRUE(app.analysis_job.handle);
        EXPECT_TRUE(app.analysis_job.handle->thread.is_finished());
        AnalysisEvent last;
        while (app.analysis_job.handle->events.poll(last) == ReceiveStatus::Value) {
        }
        EXPECT_EQ(last, AnalysisEvent{AnalysisEvent::Failed{"Transcription annulée."}});
    }
}
