// The window's exit: every worker it follows is stopped and waited for, each
// wait bounded, and no child program of a job outlives it.
#include "app/app.h"

#include "support/app_driver.h"
#include "support/fake_tools.h"
#include "support/named_pipe.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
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

// A worker still busy past the bound: the exit says so within it, and the
// window then ends the process at once.
void expect_exit_gives_up_at_the_bound(App& app)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(app.on_exit());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, workers_exit_bound);
    EXPECT_LT(waited, workers_exit_bound + 2s);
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
    app.update_ui.auto_check = handle_of<UpdateCheckEvent>(workers[3]);
    app.update_ui.manual_check = handle_of<UpdateCheckEvent>(workers[4]);
    app.update_ui.download = handle_of<UpdateDownloadEvent>(workers[5]);
    app.update_ui.state.value = UpdateState::Downloading{std::make_shared<std::atomic<uint64_t>>(0), Manifest{}};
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

    expect_exit_gives_up_at_the_bound(app);
    release.set_value();
}

// Jobs the window let go (cleared, or given up at a recording's start)
// whose threads read no flag, as a first-time model download: the exit
// waits for them within the same bound as the jobs it holds.
TEST(AppExit, JobsTheWindowLetGoAreWaitedForToo)
{
    struct Case {
        std::string name;
        std::function<void(AppDriver&)> let_go;
    };
    const std::vector<Case> cases = {
        {"cleared", [](AppDriver& d) { d.app->clear_transcription(); }},
        {"recording started", [](AppDriver& d) { d.app->start_recording(false); }},
        {"replaced by another transcription",
         [](AppDriver& d) { d.app->start_transcription(d.temp.path() / "absente.mkv"); }},
        {"recording ended",
         [](AppDriver& d) {
             d.app->rec_state.value = RecState::Running{};
             ASSERT_TRUE(d.events->send(RecorderEvent{RecorderEvent::Finished{d.temp.path() / "cours.mkv"}}));
             d.frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDriver d;
        d.obs_exe = d.temp.path() / "obs64";
        App& app = d.start();
        app.config.recordings_dir = d.temp.path();
        app.config.transcrire_apres_enregistrement = false;
        // Some work that goes on to its end whatever its flag says.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        app.analysis_job.handle = start_job<AnalysisEvent>(
            RepaintHandle{}, "", [ended](const CancelFlag&, const JobProgress<AnalysisEvent>&) {
                std::this_thread::sleep_for(200ms);
                ended->store(true);
                return std::expected<AnalysisOutcome, std::string>(std::unexpected("fin"));
            });
        const CancelFlag first_job = app.analysis_job.handle->cancel;
        c.let_go(d);
        ASSERT_TRUE(first_job.is_raised()) << "let go";
        EXPECT_TRUE(app.on_exit());
        EXPECT_TRUE(ended->load()) << "the exit returned while the job still ran";
    }
}

TEST(AppExit, AJobLetGoThatOutlivesTheBoundIsReported)
{
    AppDriver d;
    App& app = d.start();
    std::promise<void> release;
    app.summary_job.handle = start_job<SummaryEvent>(
        RepaintHandle{}, "",
        [released = release.get_future().share()](const CancelFlag&, const JobProgress<SummaryEvent>&) {
            released.wait();
            return std::expected<SummaryOutcome, std::string>(std::unexpected("fin"));
        });
    app.clear_summary();

    expect_exit_gives_up_at_the_bound(app);
    release.set_value();
}

// The probe and the loudness runs of a transcription, FFmpeg hanging in
// each: the exit kills it and waits for it like every other child run.
TEST(AppExit, NoChildProgramOfATranscriptionOutlivesIt)
{
    for (const std::string mode : {"hang", "hang-loudness"}) {
        SCOPED_TRACE(mode);
        AppDriver d;
        StandInTranscriptionTools tools(*d.data_folder);
        tools.ffmpeg.set_mode(mode);
        const fs::path ready = tools.ffmpeg.path().string() + ".ready";
        ASSERT_TRUE(make_named_pipe(ready));
        const fs::path video = d.temp.path() / "cours.mkv";
        write_file_text(video, "vidéo");

        App& app = d.start();
        app.start_transcription(video);
        auto hanging = call_beside_job_pipe(ready, [&] { return read_file_text(ready); },
                                            [&] { return app.analysis_job.handle->thread.is_finished(); });
        ASSERT_TRUE(hanging) << "the transcription ended before FFmpeg said it hangs";
        ASSERT_EQ(children_named("ffmpeg"), 1);

        EXPECT_TRUE(app.on_exit());
        EXPECT_EQ(children_named("ffmpeg"), 0);
        ASSERT_TRUE(app.analysis_job.handle);
        EXPECT_TRUE(app.analysis_job.handle->thread.is_finished());
        AnalysisEvent last;
        while (app.analysis_job.handle->events.poll(last) == ReceiveStatus::Value) {
        }
        EXPECT_EQ(last, AnalysisEvent{AnalysisEvent::Cancelled{}});
    }
}

// A reader of what the pages show still busy when the window closes (a
// recordings listing held by a slow folder): the exit waits for it within
// the same bound, and says when it could not, so that the window ends the
// process at once instead of running its destructors beside the reader.
TEST(AppExit, AReaderOfThePagesIsWaitedForWithinTheBound)
{
    AppDriver d;
    App& app = d.start();
    StandInWorker job;
    app.analysis_job.handle = handle_of<AnalysisEvent>(job);
    // A reading that ends once the exit has stopped the jobs.
    ASSERT_TRUE(wait_page_facts_idle(app.facts, std::chrono::steady_clock::now() + 10s));
    auto read = std::make_shared<std::atomic<bool>>(false);
    app.facts.recordings.request([cancel = job.cancel, read] {
        cancel.wait_raised();
        read->store(true);
        return RecordingsScanResult{};
    });
    EXPECT_TRUE(app.on_exit());
    EXPECT_TRUE(read->load());
    EXPECT_FALSE(app.facts.recordings.busy());

    AppDriver stuck;
    App& held = stuck.start();
    std::promise<void> release;
    held.facts.recordings.request([released = release.get_future().share()] {
        released.wait();
        return RecordingsScanResult{};
    });
    expect_exit_gives_up_at_the_bound(held);
    release.set_value();
    EXPECT_TRUE(held.facts.recordings.wait_idle(10s));
}

// A hotkey listener whose thread does not get through its stop (a display
// server that no longer answers), still listening when the window closes or
// let go at the recording's end: the exit waits for it within the same bound
// as the jobs, and says when it could not.
TEST(AppExit, AHotkeyListenerThatDoesNotStopIsWaitedForWithinTheBound)
{
    for (const bool recording_ended : {false, true}) {
        SCOPED_TRACE(recording_ended ? "let go at the recording's end" : "still listening");
        AppDriver d;
        std::promise<void> release;
        d.hotkey_thread = [released = release.get_future().share()] {
            return WorkerThread::start([released] { released.wait(); });
        };
        d.hotkey_stop_bound = 100ms;
        App& app = d.start();
        app.rec_state.value = RecState::Running{};
        d.frame();
        ASSERT_EQ(d.hotkeys_started.size(), 2u);
        if (recording_ended) {
            app.rec_state.value = RecState::Idle{};
            d.frame();
            ASSERT_FALSE(app.hotkeys[MARKER_HOTKEY].listener);
        }

        expect_exit_gives_up_at_the_bound(app);
        release.set_value();
        EXPECT_TRUE(app.on_exit()) << "the listeners' threads end once they get through";
    }
}
