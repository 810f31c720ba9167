// The window's own cost beside the programs it drives.
//
// Idle: the real program, on its home page with nothing running, under an X
// server of the benchmark's own (Xvfb, software OpenGL), and the CPU time it
// takes over ten seconds once its first frame is on the screen, read from
// /proc/<pid>/stat (every thread, GL's included). Reported as % of one core
// in the counter "cpu_percent"; the target is below 1 %.
//
// Frame: one App::update with the ImGui frame around it, headless, on each
// page, and on the record page while a recording runs with its bottom bar.
// The target is under 2 ms for the busiest.
#include "support/app_driver.h"
#include "support/loopback_http_server.h"
#include "support/real_program.h"
#include "support/temp_folder.h"

#include "platform/process.h"
#include "settings/config.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An X server for the benchmark alone, shown to the program through DISPLAY
// while it lives.
class OwnDisplay {
public:
    static std::expected<std::unique_ptr<OwnDisplay>, std::string> start()
    {
        SpawnOptions options;
        options.stdout_target = OutputTarget::Pipe; // -displayfd 1 writes the number chosen there
        options.stderr_target = OutputTarget::Null;
        auto server = spawn_process("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                                    options);
        if (!server)
            return std::unexpected(server.error());
        PipeReader out = server->take_stdout();
        std::string text;
        char buffer[32];
        while (text.find('\n') == std::string::npos) {
            auto read = out.read_some(buffer);
            if (!read && read.error() == PipeReadError::Interrupted)
                continue;
            if (!read || *read == 0)
                return std::unexpected("Xvfb ended before it gave its display");
            text.append(buffer, *read);
        }
        auto display = std::unique_ptr<OwnDisplay>(new OwnDisplay);
        display->server_ = std::move(*server);
        if (const char* earlier = std::getenv("DISPLAY"))
            display->earlier_ = earlier;
        setenv("DISPLAY", (":" + text.substr(0, text.find('\n'))).c_str(), 1);
        return display;
    }

    ~OwnDisplay()
    {
        if (earlier_)
            setenv("DISPLAY", earlier_->c_str(), 1);
        else
            unsetenv("DISPLAY");
        server_.terminate();
        server_.wait_for(5s);
    }

private:
    OwnDisplay() = default;
    Child server_;
    std::optional<std::string> earlier_;
};

// User plus system CPU time of a whole process so far.
std::chrono::microseconds process_cpu_time(ProcessId pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: fields are counted after it.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            user = std::stoull(field);
        if (number == 15) {
            system = std::stoull(field);
            break;
        }
    }
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    return std::chrono::microseconds((user + system) * 1000000ULL / static_cast<unsigned long long>(ticks_per_second));
}

void BM_WindowIdleCpu(benchmark::State& state)
{
    auto display = OwnDisplay::start();
    if (!display) {
        state.SkipWithError(("no X server for the window: " + display.error()).c_str());
        return;
    }
    TempFolder home;
    LoopbackHttpServer site;
    site.answer("/version.json", LoopbackAnswer{404});
    Config config;
    const fs::path obs = home.path() / "OBS" / "obs"; // found, so the home page shows; never started
    fs::create_directories(obs.parent_path());
    write_file_text(obs, "");
    config.custom_obs = obs;
    if (!save_config(config, home.path() / "Vardelis")) {
        state.SkipWithError("settings not written");
        return;
    }
    auto program = RealProgram::start(home.path(), site.url("/version.json"),
                                      {{"MORVELA_SYSTEM_OBS", (home.path() / "absent" / "obs").string()},
                                       {"LIBGL_ALWAYS_SOFTWARE", "1"}});
    if (!program || !program->wait_for_window(30s)) {
        state.SkipWithError("the program's window did not appear");
        return;
    }
    RgbaImage shot = program->grab_until(
        [](const RgbaImage& image) { return pixel_rgb(image, image.width_px / 2, 1) == 0xECEFF4; }, 30s);
    if (pixel_rgb(shot, shot.width_px / 2, 1) != 0xECEFF4) {
        state.SkipWithError("the program's first frame did not show");
        return;
    }

    constexpr auto idle = 10s;
    double percent = 0;
    for (auto _ : state) {
        const auto cpu_before = process_cpu_time(program->pid());
        const auto wall_before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(idle);
        const auto cpu = process_cpu_time(program->pid()) - cpu_before;
        const auto wall = std::chrono::steady_clock::now() - wall_before;
        percent = 100.0 * std::chrono::duration<double>(cpu).count() / std::chrono::duration<double>(wall).count();
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
    }
    state.counters["cpu_percent"] = percent;
    if (program->exited())
        state.SkipWithError("the program ended during the measure");
    program->request_close();
    if (!program->wait_exit(20s))
        program->kill();
}
BENCHMARK(BM_WindowIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Pages by their number; one past the last: the record page during a recording.
constexpr int page_count = 5;
const char* const page_names[] = {"home", "record", "recordings", "transcribe", "settings", "record-while-recording"};

void BM_AppFrame(benchmark::State& state)
{
    const int page = static_cast<int>(state.range(0));
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.start();
    if (page < page_count) {
        d.app->page = static_cast<uint8_t>(page);
    } else {
        RecordingStatus status;
        status.elapsed = 1h + 23min;
        status.bytes = 3'000'000'000;
        status.levels = InputLevels{-12.0f, -20.0f, -30.0f};
        d.app->rec_state.value = RecState::Running{status};
        d.app->level_holds = {-12.0f, -20.0f, -30.0f};
    }
    d.frame(); // first-use work (textures, layouts) out of the measure
    d.frame();
    for (auto _ : state) {
        d.advance(16ms);
        FrameIo io = d.frame();
        benchmark::DoNotOptimize(io);
    }
    state.SetLabel(page_names[page]);
}
BENCHMARK(BM_AppFrame)->DenseRange(0, page_count)->Unit(benchmark::kMicrosecond);

} // namespace
