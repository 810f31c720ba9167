// A small child program for the process and pipe tests.
//   helper sleep MS            sleeps, then exits 0
//   helper ignore-term MS      ignores SIGTERM, says "ready" on stdout, sleeps, exits 0
//   helper write-forever       writes lines to stdout until it fails (exit 3 on EPIPE)
//   helper bad-line-then-forever  writes "avant", a line holding byte 0xFF, then as write-forever
//   helper long-line N         writes N bytes 'x' and no line feed
//   helper exit N              exits with code N
//   helper --disable-shutdown-check ...   stands in for OBS (started as OBS is, see fake_obs below)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* env_or(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// A stand-in for OBS for the tests of the OBS process, steered by variables:
//   MORVELA_FAKE_OBS_RECORD     file that receives the working folder,
//                               XDG_CONFIG_HOME and each argument, one a line
//   MORVELA_FAKE_OBS_LOG_MS     after this delay, writes MORVELA_FAKE_OBS_LOG_TEXT
//                               as $XDG_CONFIG_HOME/obs-studio/logs/fake.txt
//   MORVELA_FAKE_OBS_IGNORE_CLOSE=1   ignores SIGINT and SIGTERM
// It then waits to be stopped (it has no window, so a close interrupts it),
// and leaves by itself after MORVELA_FAKE_OBS_LIFE_MS (30 s) in any case.
int fake_obs(int argc, char** argv)
{
    if (std::string(env_or("MORVELA_FAKE_OBS_IGNORE_CLOSE", "")) == "1") {
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
    }
    const std::string config_home = env_or("XDG_CONFIG_HOME", "");
    if (const char* record = std::getenv("MORVELA_FAKE_OBS_RECORD")) {
        std::ofstream out(record, std::ios::binary);
        std::error_code error;
        out << std::filesystem::current_path(error).string() << "\n" << config_home << "\n";
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "\n";
    }
    long life_ms = std::atol(env_or("MORVELA_FAKE_OBS_LIFE_MS", "30000"));
    if (const char* delay = std::getenv("MORVELA_FAKE_OBS_LOG_MS")) {
        long delay_ms = std::atol(delay);
        usleep(static_cast<useconds_t>(delay_ms) * 1000);
        life_ms -= delay_ms;
        std::filesystem::path logs = std::filesystem::path(config_home) / "obs-studio" / "logs";
        std::error_code error;
        std::filesystem::create_directories(logs, error);
        std::ofstream(logs / "fake.txt", std::ios::binary) << env_or("MORVELA_FAKE_OBS_LOG_TEXT", "");
    }
    if (life_ms > 0)
        usleep(static_cast<useconds_t>(life_ms) * 1000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "--disable-shutdown-check")
        return fake_obs(argc, argv);
    if (mode == "sleep" && argc > 2) {
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "ignore-term" && argc > 2) {
        std::signal(SIGTERM, SIG_IGN);
        // The parent waits for this line before it sends SIGTERM.
        if (write(1, "ready\n", 6) < 0)
            return 3;
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "write-forever" || mode == "bad-line-then-forever") {
        if (mode == "bad-line-then-forever") {
            const char start[] = "avant\n\xff\n";
            if (write(1, start, sizeof start - 1) < 0)
                return 3;
        }
        const char line[] = "progress = 10%\n";
        for (int i = 0; i < 200000; ++i) {
            if (write(1, line, sizeof line - 1) < 0)
                return 3;
        }
        return 0;
    }
    if (mode == "long-line" && argc > 2) {
        std::string bytes(static_cast<std::size_t>(std::atol(argv[2])), 'x');
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t count = write(1, bytes.data() + done, bytes.size() - done);
            if (count < 0)
                return 3;
            done += static_cast<std::size_t>(count);
        }
        return 0;
    }
    return 2;
}
