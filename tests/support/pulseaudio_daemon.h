// A PulseAudio daemon of the test's own, with its own home, runtime folder
// and socket, so the machine's own sound server (if any) is neither seen nor
// disturbed. The variables that lead clients to it (PULSE_SERVER, HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME) are set for the life of the object and
// restored afterwards; children started meanwhile inherit them.
//
//   auto pulse = PulseAudioDaemon::start(folder.path(), {"module-null-sink sink_name=speakers"});
//   if (!pulse) GTEST_SKIP() << pulse.error();   // or ASSERT, as the test needs
//   EXPECT_EQ((*pulse)->run({"pactl", "set-default-sink", "speakers"}), 0);
#pragma once

#include "support/scoped_env.h"

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PulseAudioDaemon {
public:
    // Starts the daemon in `folder` with the native protocol on a socket
    // there and the given modules (each one "-L" argument: the module's name
    // and its arguments), and waits until it answers. The error says why it
    // could not, pointing at its log.
    [[nodiscard]] static std::expected<std::unique_ptr<PulseAudioDaemon>, std::string>
    start(const std::filesystem::path& folder, const std::vector<std::string>& modules);

    PulseAudioDaemon(const PulseAudioDaemon&) = delete;
    PulseAudioDaemon& operator=(const PulseAudioDaemon&) = delete;
    // Stops the daemon (also a stopped one) and waits for it.
    ~PulseAudioDaemon();

    pid_t pid() const { return daemon_; }
    // The daemon's output, and that of the programs run through run().
    const std::filesystem::path& log() const { return log_; }
    // Runs a program (looked up in PATH) to its end, output into the log;
    // its exit code, or -1.
    int run(const std::vector<std::string>& args) const;

private:
    PulseAudioDaemon() = default;

    ScopedEnv env_;
    std::filesystem::path log_;
    pid_t daemon_ = -1;
};

// Whether a program of that name is found in PATH.
bool program_in_path(const std::string& name);
