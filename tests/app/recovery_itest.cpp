// The real program and the real OBS Studio when a run of the program dies in
// the middle of a recording: the next start takes the recording over while
// the program's OBS still records, and marks the session interrupted when
// OBS died too. The program finds its OBS copy through its settings, in a
// data folder of the test's own. About 30 s per test.
//
// The first recording is started by the recording worker in a child of this
// test that dies without a stop (the pages that start one arrive separately);
// the program's own run is then killed as well, in the middle of its
// takeover.
#include "obs/obs_instance.h"
#include "platform/obs_install.h"
#include "recorder/recorder.h"
#include "recorder/resume.h"
#include "session/listing.h"
#include "session/names.h"
#include "settings/config.h"
#include "support/app_driver.h"
#include "support/loopback_http_server.h"
#include "support/pulseaudio_daemon.h"
#include "support/real_program.h"
#include "support/recorder_events.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "theme/palette.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* child_obs_variable = "MORVELA_RECOVERY_ITEST_OBS";
constexpr const char* child_recordings_variable = "MORVELA_RECOVERY_ITEST_RECORDINGS";
constexpr const char* child_name_variable = "MORVELA_RECOVERY_ITEST_NAME";
constexpr const char* copy_version = "29.1";

// Whether something already listens where the program's OBS serves its
// WebSocket (another OBS on this computer would answer in its place).
bool local_port_taken(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
}

// Where the close question and its first button lie in the program's window,
// laid out by the same code without a window.
struct CloseQuestion {
    ImRect window;
    ImVec2 first_button;
};

CloseQuestion close_question_layout()
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.start();
    d.app->rec_state.value = RecState::Running{};
    d.app->questions.close = true;
    d.frame();
    d.frame(); // a new window shows from its second frame
    CloseQuestion layout;
    if (ImGuiWindow* window = ImGui::FindWindowByName("Un enregistrement est en cours"))
        layout.window = window->Rect();
    if (const ProbedItem* button = d.h.ui.probe.find("Oui, arrêter et fermer"))
        layout.first_button = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
    return layout;
}

bool near_colour(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

// Whether the picture shows the question's window: its left and right
// borders run down the middle of its height.
bool shows_close_question(const RgbaImage& shot, const CloseQuestion& layout, uint32_t border)
{
    const int top = static_cast<int>(layout.window.Min.y + layout.window.GetHeight() / 4);
    const int bottom = static_cast<int>(layout.window.Max.y - layout.window.GetHeight() / 4);
    int matching = 0;
    for (int y = top; y < bottom; ++y) {
        auto edge = [&](float x) {
            for (int dx = -1; dx <= 1; ++dx)
                if (near_colour(pixel_rgb(shot, static_cast<int>(x) + dx, y), border))
                    return true;
            return false;
        };
        matching += edge(layout.window.Min.x) && edge(layout.window.Max.x - 1);
    }
    return bottom > top && matching >= (bottom - top) * 9 / 10;
}

class RealProgramRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the real tests run under a display (scripts/test starts Xvfb)";
        if (!fs::exists("/usr/bin/obs") || !program_in_path("pulseaudio") || !program_in_path("pactl") ||
            !program_in_path("xdotool"))
            GTEST_SKIP() << "OBS Studio, PulseAudio and xdotool are needed";
        ASSERT_FALSE(local_port_taken(RecorderOptions{}.obs_port))
            << "an OBS already serves 127.0.0.1:" << RecorderOptions{}.obs_port << "; the program would drive it";

        auto started = PulseAudioDaemon::start(home.path() / "pulse", {"module-null-sink sink_name=speakers",
                                                                       "module-null-sink sink_name=micsink"});
        ASSERT_TRUE(started) << started.error();
        pulse = std::move(*started);
        ASSERT_EQ(pulse->run({"pactl", "set-default-sink", "speakers"}), 0);
        ASSERT_EQ(pulse->run({"pactl", "set-default-source", "micsink.monitor"}), 0);
        fs::create_directories(home.path() / "tmp");
        env.set("TMPDIR", (home.path() / "tmp").string());
        env.set("LIBGL_ALWAYS_SOFTWARE", "1");

        // The program's own OBS copy in its data folder, named by its settings.
        const fs::path copy = data() / "obs" / copy_version;
        fs::create_directories(obs_exe().parent_path());
        fs::copy_file("/usr/bin/obs", obs_exe());
        write_file_text(copy / "portable_mode.txt", "");
        Config config;
        config.obs_version = copy_version;
        config.recordings_dir = recordings();
        ASSERT_TRUE(save_config(config, data()));
        site.answer("/version.json", LoopbackAnswer{404});
    }

    void TearDown() override
    {
        // No OBS outlives a test, whatever happened.
        if (fs::exists(obs_exe())) {
            EXPECT_NE(close_obs(obs_exe(), 15s), ObsCloseOutcome::Killed);
        }
    }

    fs::path data() const { return home.path() / "Vardelis"; }
    fs::path obs_exe() const
    {
        return data() / "obs" / copy_version / "bin" / "64bit" / std::string(obs_executable_file_name());
    }
    fs::path recordings() const { return home.path() / "Enregistrements"; }
    fs::path session_file(const std::string& name) const
    {
        return session_file_path(day_folder(recordings()), name);
    }

    // A recording of the program's OBS, two seconds in, left running by a
    // process that died without stopping it.
    void leave_a_recording_running(const std::string& name)
    {
        ScopedEnv child;
        child.set(child_obs_variable, obs_exe().string());
        child.set(child_recordings_variable, recordings().string());
        child.set(child_name_variable, name);
        SpawnOptions quiet;
        quiet.stdout_target = OutputTarget::Null; // its failure is told on its standard error
        auto run = spawn_process(fs::read_symlink("/proc/self/exe"),
                                 {"--gtest_filter=RealProgramRecoveryChild.DISABLED_StartsARecordingAndDies",
                                  "--gtest_also_run_disabled_tests"},
                                 quiet);
        ASSERT_TRUE(run) << run.error();
        ASSERT_EQ(run->wait_for(150s), std::optional<int>(0)) << "the recording did not start";
        ASSERT_TRUE(find_obs_process(obs_exe())) << "OBS did not outlive the process that started it";
        auto record = read_session_file(session_file(name));
        ASSERT_TRUE(record);
        ASSERT_EQ(record->state, SessionState::Recording);
    }

    std::expected<RealProgram, std::string> start_program()
    {
        return RealProgram::start(home.path(), site.url("/version.json"));
    }

    // Waits until the session file says `what`; its last reading.
    template <typename Accept>
    std::optional<SessionRecord> wait_for_session(const std::string& name, Accept what, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::optional<SessionRecord> record = read_session_file(session_file(name));
        while (!(record && what(*record)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            record = read_session_file(session_file(name));
        }
        return record;
    }

    TempFolder home;
    ScopedEnv env;
    std::unique_ptr<PulseAudioDaemon> pulse;
    LoopbackHttpServer site;
};

size_t resume_notices(const SessionRecord& record)
{
    return static_cast<size_t>(std::count(record.warnings.begin(), record.warnings.end(), resume_notice));
}

} // namespace

// Run only as the child of the tests below: starts a recording and dies
// once OBS has recorded two seconds.
TEST(RealProgramRecoveryChild, DISABLED_StartsARecordingAndDies)
{
    const char* obs = std::getenv(child_obs_variable);
    const char* recordings = std::getenv(child_recordings_variable);
    const char* name = std::getenv(child_name_variable);
    if (!obs || !recordings || !name)
        GTEST_SKIP() << "only run by the RealProgramRecovery tests";
    RecorderHandle recorder = spawn_recorder(RepaintHandle());
    StartRequest request;
    request.obs_exe = obs;
    request.session_name = name;
    request.recordings_dir = recordings;
    request.quality = Quality::Economique; // what a software renderer keeps up with
    (void)recorder.commands.send(RecorderCommand{RecorderCommand::Start{request}});
    std::vector<RecorderEvent> events;
    while (auto status = wait_for_recorder_event<RecorderEvent::Status>(recorder.events, 120s, events))
        if (status->status.elapsed >= 2s)
            std::_Exit(0); // no stop, no clean-up: OBS records on
    std::cerr << (events.empty() ? "no event" : describe_recorder_event(events.back())) << "\n";
    std::_Exit(2);
}

TEST_F(RealProgramRecovery, TakesTheRecordingOverAfterAKillAndFinishesItOnClose)
{
    // Laid out before any run of the program: the layout's own app must not
    // hold the display's hotkeys while the program wants them.
    const CloseQuestion question = close_question_layout();
    ASSERT_GT(question.window.GetWidth(), 0) << "the close question was not laid out";
    const std::string name = "Réunion reprise";
    ASSERT_NO_FATAL_FAILURE(leave_a_recording_running(name));

    // A first run takes the recording over and is killed in its turn.
    {
        auto program = start_program();
        ASSERT_TRUE(program) << program.error();
        auto record = wait_for_session(name, [](const SessionRecord& r) { return resume_notices(r) == 1; }, 60s);
        ASSERT_TRUE(record && resume_notices(*record) == 1) << "the first run did not take the recording over";
        program->kill();
        ASSERT_EQ(program->wait_exit(10s), std::optional<int>(128 + SIGKILL));
    }
    ASSERT_TRUE(find_obs_process(obs_exe())) << "OBS went with the program";
    ASSERT_EQ(read_session_file(session_file(name))->state, SessionState::Recording);

    // The next run takes it over again; closing its window stops it.
    auto program = start_program();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(program->wait_for_window(20s));
    auto record = wait_for_session(name, [](const SessionRecord& r) { return resume_notices(r) == 2; }, 60s);
    ASSERT_TRUE(record && resume_notices(*record) == 2) << "the second run did not take the recording over";

    // While the recording runs, a close asks first ("Oui, arrêter et fermer"
    // stops it and closes once it is finished); while the program is busy
    // starting or stopping, a close waits for the end and a second one goes
    // through (the worker then stops the recording before the program ends).
    ASSERT_EQ(program->size(), (std::pair<int, int>{820, 660})) << "the layout above is for the window's own size";
    const uint32_t border = light_palette().border & 0xFFFFFF; // IM_COL32 is 0xAABBGGRR
    const uint32_t border_rgb = ((border & 0xFF) << 16) | (border & 0xFF00) | ((border >> 16) & 0xFF);
    bool asked = false;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + 200s;
    while (!program->exited() && std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> title = program->title();
        if (title && title->starts_with("● Enregistrement en cours")) {
            if (!asked) {
                program->request_close();
                asked = true;
            }
            if (!answered && shows_close_question(program->grab(), question, border_rgb)) {
                ASSERT_TRUE(program->click(static_cast<int>(question.first_button.x),
                                           static_cast<int>(question.first_button.y)));
                answered = true;
            }
        } else if (title == "Morvela — un instant…") {
            program->request_close();
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(program->wait_exit(1s), std::optional<int>(0)) << "the program did not end";
    std::cout << (answered ? "stopped through the close question\n" : "stopped by closing while busy\n");

    record = read_session_file(session_file(name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Finished);
    ASSERT_TRUE(record->file);
    EXPECT_GT(fs::file_size(day_folder(recordings()) / *record->file), 0u);
    ASSERT_FALSE(record->warnings.empty());
    EXPECT_EQ(record->warnings.back(), resume_notice);
    EXPECT_FALSE(find_obs_process(obs_exe())) << "OBS was not closed";
}

TEST_F(RealProgramRecovery, MarksTheSessionInterruptedWhenObsDiedToo)
{
    const std::string name = "Réunion coupée";
    ASSERT_NO_FATAL_FAILURE(leave_a_recording_running(name));
    const std::optional<ProcessId> obs = find_obs_process(obs_exe());
    ASSERT_TRUE(obs);
    ASSERT_EQ(kill(static_cast<pid_t>(*obs), SIGKILL), 0);
    const auto gone_by = std::chrono::steady_clock::now() + 10s;
    while (find_obs_process(obs_exe()) && std::chrono::steady_clock::now() < gone_by)
        std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(find_obs_process(obs_exe()));

    auto program = start_program();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(program->wait_for_window(20s));
    auto record = wait_for_session(
        name, [](const SessionRecord& r) { return r.state != SessionState::Recording; }, 20s);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, SessionState::Interrupted);
    EXPECT_EQ(resume_notices(*record), 0u);
    EXPECT_EQ(program->title(), "Morvela") << "nothing is taken over";
    EXPECT_FALSE(find_obs_process(obs_exe())) << "the program started OBS";

    program->request_close();
    EXPECT_EQ(program->wait_exit(20s), std::optional<int>(0));
}
