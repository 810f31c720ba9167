// The audio-device lists of the settings, read on a helper thread: one
// listing may block about two seconds, and the frame never waits.
#include "app/app.h"
#include "app/app_steps.h"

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
    } catch (...) {
        lists.mic_devices.clear();
    }
    try {
        lists.output_devices = list(AudioDirection::Outputs);
    } catch (...) {
        lists.output_devices.clear();
    }
    lists.devices_loaded = true;
    return lists;
}

} // namespace

void collect_audio_devices(App& app)
{
    SettingsPageState& page = app.pages.settings;
    if (!page.devices_reading.poll())
        return;
    const AudioDeviceLists& lists = *page.devices_reading.latest();
    page.mic_devices = lists.mic_devices;
    page.output_devices = lists.output_devices;
    page.devices_loaded = true;
}

void App::read_audio_devices()
{
    SettingsPageState& page = pages.settings;
    if (page.devices_reading.busy())
        return;
    if (!services.list_audio_devices) {
        page.devices_loaded = true;
        return;
    }
    try {
        page.devices_reading.request([list = services.list_audio_devices] { return read_device_lists(list); });
    } catch (const std::exception&) {
        // No thread: the lists stay empty, as for any failure to read them.
        page.mic_devices.clear();
        page.output_devices.clear();
        page.devices_loaded = true;
    }
}
