// Lists the devices of a private PulseAudio daemon started for each test,
// with its own runtime folder and socket, so the machine's own sound server
// (if any) is neither seen nor disturbed.
#include "audio_devices/device_lists.h"

#include "support/pulseaudio_daemon.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace {

class PrivatePulseAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!program_in_path("pulseaudio") || !program_in_path("pactl"))
            GTEST_SKIP() << "pulseaudio and pactl are needed";
        // Sinks and sources in an enumeration order unlike the sorted one; two
        // microphones share a name. Each sink brings its monitor source.
        auto started = PulseAudioDaemon::start(
            folder.path(),
            {"module-null-sink sink_name=speakers sink_properties=device.description=Haut-parleurs",
             "module-null-sink sink_name=hdmi sink_properties=\"device.description='Écran HDMI'\"",
             "module-null-sink sink_name=headset sink_properties=device.description=casque",
             "module-null-source source_name=mic description=micro",
             "module-null-source source_name=usb_b description='Micro USB'",
             "module-null-source source_name=usb_a description='Micro USB'",
             "module-null-source source_name=room description=Salle"});
        ASSERT_TRUE(started) << started.error();
        pulse = std::move(*started);
        daemon_ = pulse->pid();
        // Defaults whose names sort last.
        ASSERT_EQ(run({"pactl", "set-default-source", "room"}), 0);
        ASSERT_EQ(run({"pactl", "set-default-sink", "hdmi"}), 0);
    }

    int run(const std::vector<std::string>& args) const { return pulse->run(args); }

    TempFolder folder;
    std::unique_ptr<PulseAudioDaemon> pulse;
    pid_t daemon_ = -1;
};

struct Expected {
    std::string id;
    std::string name;
    bool is_default;
};

void expect_devices(const std::vector<AudioDevice>& devices, const std::vector<Expected>& expected)
{
    ASSERT_EQ(devices.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(devices[i].id, expected[i].id) << i;
        EXPECT_EQ(devices[i].name, expected[i].name) << i;
        EXPECT_EQ(devices[i].is_default, expected[i].is_default) << i;
    }
}

const std::vector<Expected> expected_outputs = {
    {"hdmi.monitor", "Écran HDMI", true},
    {"headset.monitor", "casque", false},
    {"speakers.monitor", "Haut-parleurs", false},
};

} // namespace

TEST_F(PrivatePulseAudio, ListsBothDirectionsDefaultFirst)
{
    AudioDeviceLists lists;
    refresh_audio_devices(lists);
    EXPECT_TRUE(lists.devices_loaded);
    // The monitors of the three sinks are not microphones; the two "Micro
    // USB" keep the server's order.
    expect_devices(lists.mic_devices, {
                                          {"room", "Salle", true},
                                          {"mic", "micro", false},
                                          {"usb_b", "Micro USB", false},
                                          {"usb_a", "Micro USB", false},
                                      });
    // An output is recorded through its sink's monitor source.
    expect_devices(lists.output_devices, expected_outputs);
}

TEST_F(PrivatePulseAudio, NoMicrophoneLeavesTheOutputsAlone)
{
    ASSERT_EQ(run({"pactl", "unload-module", "module-null-source"}), 0);
    // The default source is now a monitor, which is no microphone.
    EXPECT_TRUE(list_audio_devices(AudioDirection::Microphones).empty());
    expect_devices(list_audio_devices(AudioDirection::Outputs), expected_outputs);
}

TEST_F(PrivatePulseAudio, StuckServerIsGivenUp)
{
    // A stopped daemon still accepts connections (the socket's backlog) but
    // answers nothing.
    ASSERT_EQ(kill(daemon_, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    AudioDeviceLists lists;
    refresh_audio_devices(lists);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(lists.mic_devices.empty());
    EXPECT_TRUE(lists.output_devices.empty());
    EXPECT_TRUE(lists.devices_loaded);
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
    ASSERT_EQ(kill(daemon_, SIGCONT), 0);
    // Once it runs again, so does the listing.
    expect_devices(list_audio_devices(AudioDirection::Outputs), expected_outputs);
}
