// The window's own cost beside the programs it drives.
//
// Idle: the real program under an X server of the benchmark's own (Xvfb,
// software OpenGL), one run per page: its tab is clicked once the first frame
// is on the screen (the pointer stays there), the window is left alone for
// 5 s, then watched for 10 s: the CPU time of every thread (GL's included)
// from /proc/<pid>/stat as % of one core in "cpu_percent", and the main
// thread's wake-ups (voluntary and involuntary context switches, from
// /proc/<pid>/task/<pid>/status) per second in "wakeups_per_second". The
// targets are below 1 % and below 20 a second on every page.
//
// Start: the program and a bare GLFW window with the same hints (built
// beside the benchmarks as morvela_minimal_window) started in turning
// rounds: exec to the window's map, exec to its first frame on the screen
// (the top bar's fill), and the resident memory 5 s after the map, split
// into files' pages as mapped (the code of the program and its libraries,
// "rss_file_mb") and the rest ("rss_anon_mb"). Counters are medians over the rounds; the "*_ratio" ones
// are the program's figure over the reference's within each round, median
// over the rounds. Targets: memory_ratio <= 1.3, map_ratio and
// first_frame_ratio <= 1.2. The same rounds start a third program, the
// minimal window that also compiles one GLSL program and draws one textured
// quad (morvela_textured_window): its "textured_*" figures are the floor of
// any OpenGL 3 interface on the software renderer, over the same reference.
//
// Frame: one App::update with the ImGui frame around it, headless, on each
// page, and on the record page while a recording runs with its bottom bar.
// The target is under 2 ms for the busiest.
#include "app/pages/pages.h"
#include "support/app_driver.h"
#include "support/loopback_http_server.h"
#include "support/real_program.h"
#include "support/temp_folder.h"
#include "support/window_close.h"

#include "platform/process.h"
#include "settings/config.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <poll.h>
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
        // -noreset: the server stays as it is when its last client leaves,
        // so a program started next never meets it mid-reset.
        auto server = spawn_process(
            "Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"}, options);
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

// A numeric field of a /proc status file ("VmRSS:  1234 kB" gives 1234); 0
// when absent.
unsigned long long status_field(const std::string& file, std::string_view name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stoull(line.substr(name.size() + 1));
    }
    return 0;
}

// Times the main thread was switched off its core: each wait it ends and
// each preemption.
unsigned long long main_thread_switches(ProcessId pid)
{
    const std::string status = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status";
    return status_field(status, "voluntary_ctxt_switches") + status_field(status, "nonvoluntary_ctxt_switches");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The settings and environment of a program run: OBS found (so the pages
// show; never started), no system OBS, no update, software OpenGL.
struct ProgramHome {
    TempFolder home;
    LoopbackHttpServer site;
    std::vector<std::pair<std::string, std::string>> environment;

    bool prepare()
    {
        site.answer("/version.json", LoopbackAnswer{404});
        Config config;
        const fs::path obs = home.path() / "OBS" / "obs";
        fs::create_directories(obs.parent_path());
        write_file_text(obs, "");
        config.custom_obs = obs;
        environment = {{"LOCALAPPDATA", home.path().string()},
                       {"USERPROFILE", home.path().string()},
                       {"MORVELA_UPDATE_URL", site.url("/version.json")},
                       {"MORVELA_SYSTEM_OBS", (home.path() / "absent" / "obs").string()},
                       {"LIBGL_ALWAYS_SOFTWARE", "1"}};
        return save_config(config, home.path() / "Vardelis").has_value();
    }
};

// The centre of each top-bar tab in window pixels, as the program lays its
// top bar out at zoom 1 (the headless frame is the window's size in points).
std::vector<std::pair<int, int>> tab_centres()
{
    const char* const labels[] = {"Accueil", "Enregistrer", "Enregistrements", "Transcrire", "Réglages"};
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.start();
    d.frame();
    d.frame();
    std::vector<std::pair<int, int>> centres;
    for (const char* label : labels) {
        const ProbedItem* tab = d.h.ui.probe.find(label);
        if (!tab)
            return {};
        centres.emplace_back(static_cast<int>((tab->min.x + tab->max.x) / 2),
                             static_cast<int>((tab->min.y + tab->max.y) / 2));
    }
    return centres;
}

// Pages by their number; one past the last: the record page during a recording.
constexpr int page_count = 5;
const char* const page_names[] = {"home", "record", "recordings", "transcribe", "settings", "record-while-recording"};

void BM_WindowIdle(benchmark::State& state)
{
    const int page = static_cast<int>(state.range(0));
    state.SetLabel(page_names[page]);
    const std::vector<std::pair<int, int>> tabs = tab_centres();
    if (tabs.size() != page_count) {
        state.SkipWithError("the top bar's tabs were not found");
        return;
    }
    auto display = OwnDisplay::start();
    if (!display) {
        state.SkipWithError(("no X server for the window: " + display.error()).c_str());
        return;
    }
    ProgramHome home;
    if (!home.prepare()) {
        state.SkipWithError("settings not written");
        return;
    }
    auto program = RealProgram::start(home.home.path(), home.site.url("/version.json"), home.environment);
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
    if (!program->click(tabs[static_cast<size_t>(page)].first, tabs[static_cast<size_t>(page)].second)) {
        state.SkipWithError("the tab could not be clicked");
        return;
    }
    std::this_thread::sleep_for(5s); // the rest before the measure: the pages settle

    constexpr auto idle = 10s;
    double percent = 0;
    double wakeups = 0;
    for (auto _ : state) {
        const auto cpu_before = process_cpu_time(program->pid());
        const auto switches_before = main_thread_switches(program->pid());
        const auto wall_before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(idle);
        const auto cpu = process_cpu_time(program->pid()) - cpu_before;
        const auto switches = main_thread_switches(program->pid()) - switches_before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        percent = 100.0 * std::chrono::duration<double>(cpu).count() / wall;
        wakeups = static_cast<double>(switches) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = percent;
    state.counters["wakeups_per_second"] = wakeups;
    if (program->exited())
        state.SkipWithError("the program ended during the measure");
    program->request_close();
    if (!program->wait_exit(20s))
        program->kill();
}
BENCHMARK(BM_WindowIdle)->DenseRange(0, page_count - 1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One window program's start, seen from the X server.
struct StartFigures {
    double map_ms = 0;
    double first_frame_ms = 0;
    double rss_mb = 0;
    double rss_file_mb = 0; // of it, files' pages as mapped: code and read-only data
    double rss_anon_mb = 0; // of it, the rest: heap, stacks, the driver's memory, libraries' relocated data
};

// Starts the program, times its window's map (announced to the root window's
// structure listeners) and its first frame (the top bar's fill at the top
// edge), reads its resident memory 5 s after the map, then closes it as a
// window manager would.
std::expected<StartFigures, std::string> measure_start(const fs::path& binary, const ProgramHome& home)
{
    // A window gone between two requests is the program's end, seen below.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    if (!x)
        return std::unexpected("the display cannot be opened");
    Display* display = x.get();
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    SpawnOptions options;
    options.environment = home.environment;
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    const auto exec = std::chrono::steady_clock::now();
    auto child = spawn_process(binary, {}, options);
    if (!child)
        return std::unexpected(child.error());
    const auto since_exec = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exec).count();
    };

    StartFigures figures;
    Window window = 0;
    const int fd = ConnectionNumber(display);
    while (!window) {
        if (!XPending(display)) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 30000) <= 0 || child->try_wait())
                return std::unexpected(binary.filename().string() + ": no window mapped");
            continue;
        }
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            figures.map_ms = since_exec();
            window = event.xmap.window;
        }
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const int x_probe = attributes.width / 2;
    for (;;) {
        XImage* image = XGetImage(display, window, x_probe, 1, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
        if (image)
            XDestroyImage(image);
        if ((pixel & 0xFFFFFF) == 0xECEFF4) {
            figures.first_frame_ms = since_exec();
            break;
        }
        if (since_exec() > 30000 || child->try_wait())
            return std::unexpected(binary.filename().string() + ": no first frame");
        std::this_thread::sleep_for(1ms); // the resolution of the measure
    }

    const auto rest = exec + std::chrono::milliseconds(static_cast<long long>(figures.map_ms)) + 5s;
    std::this_thread::sleep_until(rest);
    const std::string status = "/proc/" + std::to_string(child->pid()) + "/status";
    figures.rss_mb = static_cast<double>(status_field(status, "VmRSS")) / 1024.0;
    figures.rss_file_mb = static_cast<double>(status_field(status, "RssFile")) / 1024.0;
    figures.rss_anon_mb = static_cast<double>(status_field(status, "RssAnon")) / 1024.0;

    send_close_request(display, window);
    if (!child->wait_for(20s))
        child->kill();
    return figures;
}

void BM_WindowStart(benchmark::State& state)
{
    auto display = OwnDisplay::start();
    if (!display) {
        state.SkipWithError(("no X server for the window: " + display.error()).c_str());
        return;
    }
    ProgramHome home;
    if (!home.prepare()) {
        state.SkipWithError("settings not written");
        return;
    }
    // The program, its reference, then the floor beside them.
    const std::array<fs::path, 3> binaries{MORVELA_BINARY, MORVELA_MINIMAL_WINDOW, MORVELA_TEXTURED_WINDOW};
    // Each once, unmeasured: the files and libraries come into the page cache.
    for (const fs::path& binary : binaries) {
        if (auto warm = measure_start(binary, home); !warm) {
            state.SkipWithError(warm.error().c_str());
            return;
        }
    }

    constexpr int rounds = 6;
    std::array<std::vector<StartFigures>, 3> runs; // by the index of binaries
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // A turning order, so a slow spell of the machine falls on all.
            for (size_t turn = 0; turn < binaries.size(); ++turn) {
                const size_t which = (turn + static_cast<size_t>(round)) % binaries.size();
                auto figures = measure_start(binaries[which], home);
                if (!figures) {
                    state.SkipWithError(figures.error().c_str());
                    return;
                }
                runs[which].push_back(*figures);
            }
        }
    }

    auto field = [](const std::vector<StartFigures>& figures, double StartFigures::*member) {
        std::vector<double> values;
        for (const StartFigures& run : figures)
            values.push_back(run.*member);
        return median(values);
    };
    auto ratios = [](const std::vector<StartFigures>& ours, const std::vector<StartFigures>& theirs,
                     double StartFigures::*member) {
        std::vector<double> values;
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            values.push_back(ours[i].*member / (theirs[i].*member > 0 ? theirs[i].*member : 1));
        return median(values);
    };
    const auto& program = runs[0];
    const auto& reference = runs[1];
    const auto& textured = runs[2];
    state.counters["map_ms"] = field(program, &StartFigures::map_ms);
    state.counters["first_frame_ms"] = field(program, &StartFigures::first_frame_ms);
    state.counters["rss_mb"] = field(program, &StartFigures::rss_mb);
    state.counters["rss_file_mb"] = field(program, &StartFigures::rss_file_mb);
    state.counters["rss_anon_mb"] = field(program, &StartFigures::rss_anon_mb);
    state.counters["reference_map_ms"] = field(reference, &StartFigures::map_ms);
    state.counters["reference_first_frame_ms"] = field(reference, &StartFigures::first_frame_ms);
    state.counters["reference_rss_mb"] = field(reference, &StartFigures::rss_mb);
    state.counters["map_ratio"] = ratios(program, reference, &StartFigures::map_ms);
    state.counters["first_frame_ratio"] = ratios(program, reference, &StartFigures::first_frame_ms);
    state.counters["memory_ratio"] = ratios(program, reference, &StartFigures::rss_mb);
    state.counters["textured_rss_mb"] = field(textured, &StartFigures::rss_mb);
    state.counters["textured_first_frame_ratio"] = ratios(textured, reference, &StartFigures::first_frame_ms);
    state.counters["textured_memory_ratio"] = ratios(textured, reference, &StartFigures::rss_mb);
}
BENCHMARK(BM_WindowStart)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AppFrame(benchmark::State& state)
{
    const int page = static_cast<int>(state.range(0));
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.start();
    if (page < page_count) {
        d.app->page = PAGES[static_cast<size_t>(page)].page;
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
