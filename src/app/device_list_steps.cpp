// The audio-device lists of the settings, read on a helper thread: one
// listing may block about two seconds, and the frame never waits.
#include "app/app.h"

#include "sync/event_sink.h"

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace {

// A list that cannot be read stays empty, as when the system has no device.
AudioDeviceLists read_device_lists(const std::function<std::vector<AudioDevice>(AudioDirection)>& list)
{
    AudioDeviceLists lists;
    try {
        lists.mic_devices = list(AudioDirection::Microphones);
    } catch (const std::exception&) {
        lists.mic_devices.clear();
    }
    try {
        lists.output_devices = list(AudioDirection::Outputs);
    } catch (const std::exception&) {
        lists.output_devices.clear();
    }
    lists.devices_loaded = true;
    return lists;
}

} // namespace

void App::read_audio_devices()
{
    SettingsPageState& page = pages.settings;
    if (page.devices_reading)
        return;
    if (!services.list_audio_devices) {
        page.devices_loaded = true;
        return;
    }
    auto [sender, receiver] = make_channel<AudioDeviceLists>();
    EventSink<AudioDeviceLists> sink{std::move(sender), repaint};
    try {
        WorkerThread thread = WorkerThread::start([sink, list = services.list_audio_devices] {
            (void)sink.send(read_device_lists(list));
        });
        page.devices_reading = PendingDeviceLists{std::move(receiver), std::move(thread)};
    } catch (const std::exception&) {
        // No thread: the lists stay empty, as for any failure to read them.
        page.mic_devices.clear();
        page.output_devices.clear();
        page.devices_loaded = true;
    }
}
