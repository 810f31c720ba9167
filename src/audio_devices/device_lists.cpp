#include "audio_devices/device_lists.h"

#include "platform/audio_devices.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <exception>
#include <thread>

namespace {

// Long enough for a busy but healthy sound server, short enough that the
// settings page does not look frozen when the server is stuck.
constexpr std::chrono::milliseconds listing_limit {2000};

// Full Unicode lower-casing, language-neutral ("Écran" gives "écran", "ẞ"
// gives "ß"), as UTF-8.
std::string lower_case(const std::string& text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::vector<AudioDevice> list_on_own_thread(AudioDirection direction)
{
    std::vector<AudioDevice> devices;
    try {
        std::thread listing([&] {
            try {
                devices = list_audio_devices(direction);
            } catch (const std::exception&) {
                devices.clear();
            }
        });
        listing.join();
    } catch (const std::exception&) {
        // The thread could not start: no list.
        devices.clear();
    }
    return devices;
}

} // namespace

bool audio_device_order(const AudioDevice& a, const AudioDevice& b)
{
    if (a.is_default != b.is_default)
        return a.is_default;
    // std::string compares as unsigned bytes, and a prefix comes first.
    return lower_case(a.name) < lower_case(b.name);
}

std::vector<AudioDevice> list_audio_devices(AudioDirection direction)
{
    auto devices = read_audio_devices(direction, listing_limit);
    if (!devices)
        return {};
    std::stable_sort(devices->begin(), devices->end(), audio_device_order);
    return std::move(*devices);
}

void refresh_audio_devices(AudioDeviceLists& lists)
{
    lists.mic_devices = list_on_own_thread(AudioDirection::Microphones);
    lists.output_devices = list_on_own_thread(AudioDirection::Outputs);
    lists.devices_loaded = true;
}
