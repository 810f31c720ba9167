#include "platform/audio_devices.h"

#include "audio_devices/device_lists.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A sound server that is reached but never answers: a socket that listens
// and never accepts. The connection itself succeeds through the backlog.
class MuteSoundServer {
public:
    explicit MuteSoundServer(const std::filesystem::path& socket_path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        socket_path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(fd_, 8) != 0)
            ADD_FAILURE() << "cannot listen on " << socket_path;
    }
    MuteSoundServer(const MuteSoundServer&) = delete;
    MuteSoundServer& operator=(const MuteSoundServer&) = delete;
    ~MuteSoundServer()
    {
        if (fd_ >= 0)
            close(fd_);
    }

private:
    int fd_ = -1;
};

// Keeps the client library away from the machine's own sound server and
// settings: only the server named here is tried.
class UnreachableSoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("HOME", folder.path().string());
        env.set("XDG_RUNTIME_DIR", folder.path().string());
        env.set("XDG_CONFIG_HOME", folder.path().string());
        env.set("PULSE_SERVER", "unix:" + socket_path().string());
    }
    std::filesystem::path socket_path() const { return folder.path() / "native"; }

    TempFolder folder;
    ScopedEnv env;
};

} // namespace

TEST_F(UnreachableSoundServer, NoServerFailsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    auto devices = read_audio_devices(AudioDirection::Microphones, std::chrono::milliseconds(2000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(devices);
    EXPECT_TRUE(devices.error().starts_with("Serveur de son injoignable : ")) << devices.error();
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
    EXPECT_TRUE(list_audio_devices(AudioDirection::Outputs).empty());
}

TEST_F(UnreachableSoundServer, SilentServerIsGivenUpAtTheLimit)
{
    MuteSoundServer server(socket_path());
    for (AudioDirection direction : {AudioDirection::Microphones, AudioDirection::Outputs}) {
        const auto start = std::chrono::steady_clock::now();
        auto devices = read_audio_devices(direction, std::chrono::milliseconds(300));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(devices);
        EXPECT_EQ(devices.error(), "Le serveur de son ne répond pas.");
        EXPECT_GE(elapsed, std::chrono::milliseconds(290));
        EXPECT_LT(elapsed, std::chrono::milliseconds(1300));
    }
}
