// The OBS process against the real OBS Studio of the system (Debian's 29.0.2)
// on the test's X display, with a PulseAudio daemon of the test's own whose
// null sink plays a tone and whose microphone is a second tone. The program
// writes OBS's files into a copy of its own, launches it, drives a recording
// over obs-websocket with its client and closes it; the video is checked with
// ffprobe. Also the polite close of a windowed process through X11.
#include "obs/obs_instance.h"

#include "obs/encoder_probe.h"
#include "obs/obs_settings.h"
#include "obs/profile.h"
#include "obs/scene_collection.h"
#include "obs/ws.h"
#include "obs/ws_requests.h"
#include "platform/obs_process.h"
#include "shell/pipe_readers.h"
#include "support/pulseaudio_daemon.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/window_helper.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path SYSTEM_OBS = "/usr/bin/obs";

// A TCP port nobody listens on right now, so that tests running beside
// other OBS instances on the machine never reach them.
uint16_t free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// The program's own connection retry: refused connections while OBS starts.
std::expected<ObsClient, ObsError> connect_with_retry(uint16_t port, const std::string& password,
                                                      std::chrono::seconds limit)
{
    const auto start = Clock::now();
    for (;;) {
        auto client = obs_ws_connect(port, password, obs_ws_event_mask);
        if (client || !is<ObsError::Connect>(client.error()) || Clock::now() - start >= limit)
            return client;
        std::this_thread::sleep_for(500ms);
    }
}

// Runs a program to its end and gives its standard output.
std::string output_of(const std::string& program, const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    options.stderr_target = OutputTarget::Null;
    auto child = spawn_process(program, args, options);
    if (!child)
        return "<" + child.error() + ">";
    std::string text = drain_pipe(child->take_stdout());
    child->wait();
    return text;
}

class RealObs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!fs::exists(SYSTEM_OBS) || !program_in_path("ffprobe"))
            GTEST_SKIP() << "OBS Studio and ffprobe are needed";
        // The computer's sound: a tone played into the speakers; the
        // microphone: a tone of its own.
        auto pulse = PulseAudioDaemon::start(folder.path() / "pulse",
                                             {"module-null-sink sink_name=vsink",
                                              "module-sine sink=vsink frequency=440",
                                              "module-sine-source source_name=vmic frequency=880"});
        ASSERT_TRUE(pulse) << pulse.error();
        pulse_ = std::move(*pulse);

        // The program's copy, laid out as its OBS preparation makes it.
        root = folder.path() / "data" / "obs" / "29.0.2";
        exe = root / "bin" / "64bit" / "obs64";
        fs::create_directories(exe.parent_path());
        fs::copy_file(SYSTEM_OBS, exe);
        write_file_text(root / "portable_mode.txt", "");
        recordings = folder.path() / "Enregistrements";
        fs::create_directories(recordings);
        port = free_port();
        ASSERT_NE(port, 0);
        auto generated = generate_ws_password();
        ASSERT_TRUE(generated);
        password = *generated;
    }

    void TearDown() override
    {
        // Nothing started from the copy outlives the test, whatever failed.
        std::vector<ProcessId> left = find_processes_by_exe(exe);
        for (ProcessId pid : left)
            (void)kill_process(pid);
        const auto deadline = Clock::now() + 5s;
        while (!find_processes_by_exe(exe).empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(left.empty()) << "OBS was left running";
    }

    void write_config(VideoEncoder encoder)
    {
        SceneInputs inputs;
        inputs.monitor_id = "0";
        // On Linux the meeting's sound is the output again: all three inputs carry sound.
        inputs.window_spec = app_audio_window_spec("Réunion Zoom", "ZPContentViewWndClass", "zoom");
        inputs.mic_device = "vmic";
        inputs.output_device = "vsink.monitor";
        inputs.base_width = 1280;
        inputs.base_height = 720;
        auto written = write_obs_config(root, profile_specs(Quality::Economique, recordings, encoder, 1280, 720),
                                        inputs, port, password);
        ASSERT_TRUE(written) << written.error();
    }

    std::string newest_log() const { return read_newest_obs_log(exe).value_or("<no log>"); }

    TempFolder folder;
    std::unique_ptr<PulseAudioDaemon> pulse_;
    fs::path root;
    fs::path exe;
    fs::path recordings;
    uint16_t port = 0;
    std::string password;
};

} // namespace

TEST_F(RealObs, RecordsWithTheProgramsFilesAndClosesCleanly)
{
    ASSERT_NO_FATAL_FAILURE(write_config(VideoEncoder::X264));
    auto pid = launch_obs(exe, profile_name(Quality::Economique), "Vardelis");
    ASSERT_TRUE(pid) << pid.error();
    EXPECT_EQ(find_obs_process(exe), *pid);
    auto again = launch_obs(exe, profile_name(Quality::Economique), "Vardelis");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "OBS est déjà lancé (processus " + std::to_string(*pid) + ").");

    // The password is refused as a password, not retried; the right one is taken.
    auto refused = connect_with_retry(port, password + "x", 30s);
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error(), ObsError{ObsError::PasswordRefused{}}) << newest_log();
    auto client = connect_with_retry(port, password, 5s);
    ASSERT_TRUE(client) << client.error();

    // OBS's own refusal, in the program's words.
    auto idle_stop = obs_ws_stop_record(*client);
    ASSERT_FALSE(idle_stop);
    EXPECT_EQ(obs_error_text(idle_stop.error()), "OBS a refusé « StopRecord » (code 501) : sans précision");

    const fs::path day = recordings / "2024-05-02";
    fs::create_directories(day);
    auto named = obs_ws_set_profile_parameter(*client, "Output", "FilenameFormatting", "essai du son");
    ASSERT_TRUE(named) << named.error();
    auto directory = obs_ws_set_record_directory(*client, day);
    ASSERT_TRUE(directory) << directory.error();
    auto started = obs_ws_request(*client, "StartRecord");
    ASSERT_TRUE(started) << started.error();
    auto confirmed = obs_ws_wait_started(*client, 30s);
    ASSERT_TRUE(confirmed) << confirmed.error();

    // Three seconds of recording; the level meters show each source's tone.
    std::map<std::string, float> loudest;
    const auto recording_until = Clock::now() + 3s;
    while (Clock::now() < recording_until) {
        ASSERT_TRUE(obs_ws_pump_events(*client, 100ms));
        for (const ObsEvent& event : obs_ws_take_events(*client))
            if (const auto* meters = std::get_if<ObsEvent::InputVolumeMeters>(&event.value))
                for (const InputMeter& meter : meters->inputs)
                    if (!loudest.contains(meter.input_name) || loudest[meter.input_name] < meter.level_db)
                        loudest[meter.input_name] = meter.level_db;
    }
    for (const char* input : {"Audio du bureau", "Micro", "Son de l'application"})
        EXPECT_GT(loudest.contains(input) ? loudest[input] : -120.0f, -60.0f) << input;
    auto status = obs_ws_record_status(*client);
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->output_active);
    EXPECT_GT(status->output_bytes, 0u);

    auto stopped = obs_ws_stop_record(*client);
    ASSERT_TRUE(stopped) << stopped.error();
    auto file = obs_ws_wait_stopped(*client, 120s);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(fs::path(*file), day / "essai du son.mkv");
    if (stopped->has_value()) {
        EXPECT_EQ(**stopped, *file);
    }

    // One H.264 picture of the economique size and three AAC tracks.
    EXPECT_EQ(output_of("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height", "-of",
                                    "csv=p=0", *file}),
              "h264,video,1280,720\naac,audio\naac,audio\naac,audio\n");

    auto closing_started = Clock::now();
    EXPECT_EQ(close_obs(exe, 30s), ObsCloseOutcome::Closed);
    EXPECT_LT(Clock::now() - closing_started, 10s);
    EXPECT_FALSE(find_obs_process(exe));
    // OBS's own last words of an orderly exit.
    EXPECT_NE(newest_log().find("Number of memory leaks"), std::string::npos) << newest_log();
}

TEST_F(RealObs, EncoderProbeStartsObsOnceAndChoosesFromItsLog)
{
    ASSERT_NO_FATAL_FAILURE(write_config(VideoEncoder::X264));
    ASSERT_FALSE(read_newest_obs_log(exe));
    const auto start = Clock::now();
    auto encoder = probe_video_encoder(exe);
    ASSERT_TRUE(encoder) << encoder.error();
    // No hardware encoder on a machine without a graphics card.
    EXPECT_EQ(*encoder, VideoEncoder::X264);
    EXPECT_LT(Clock::now() - start, 20s);
    EXPECT_FALSE(find_obs_process(exe));
    std::string log = newest_log();
    EXPECT_TRUE(obs_log_complete(log)) << log;
    EXPECT_NE(log.find("Number of memory leaks"), std::string::npos) << "OBS did not close cleanly:\n" << log;
}

TEST(ObsWindowClose, AWindowedProgramIsClosedThroughItsWindows)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    TempFolder folder;
    const fs::path root = folder.path() / "obs" / "29.0.2";
    const fs::path exe = root / "bin" / "64bit" / "obs64";
    fs::create_directories(exe.parent_path());
    fs::copy_file(MORVELA_WINDOW_HELPER, exe);
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (root / "config").string());
    auto helper = start_window_helper({"unmapped", "Statistiques", "obs", "mapped", "OBS 29.0.2", "obs"}, exe);
    ASSERT_TRUE(helper) << helper.error();
    ASSERT_EQ(find_obs_process(exe), helper->pid());

    EXPECT_EQ(close_obs(exe, 5s), ObsCloseOutcome::Closed);
    // It left through its window's close request, not through a signal.
    EXPECT_EQ(helper->wait(), 0);
}
