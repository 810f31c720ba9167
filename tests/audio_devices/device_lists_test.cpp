#include "audio_devices/device_lists.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<std::string> ids_of(const std::vector<AudioDevice>& devices)
{
    std::vector<std::string> ids;
    for (const AudioDevice& device : devices)
        ids.push_back(device.id);
    return ids;
}

} // namespace

TEST(AudioDeviceOrder, DefaultFirstThenNameWithoutCase)
{
    // In enumeration order.
    const std::vector<AudioDevice> listed = {
        {"m", "micro", false},
        {"z", "zèbre", false},
        {"h", "Haut-parleurs", false},
        {"d", "Voix", true},
        {"e", "Écran", false},
        {"c1", "Casque", false},
        {"c2", "casque", false},
        {"m2", "micro USB", false},
    };
    std::vector<AudioDevice> sorted = listed;
    std::stable_sort(sorted.begin(), sorted.end(), audio_device_order);
    // Lower-cased names compare byte by byte: "é" (0xC3 0xA9) comes after
    // every ASCII letter; a name before any longer name it starts; equal keys
    // keep their order.
    EXPECT_EQ(ids_of(sorted), (std::vector<std::string> {"d", "c1", "c2", "h", "m", "m2", "z", "e"}));

    for (const AudioDevice& device : listed)
        EXPECT_FALSE(audio_device_order(device, device)) << device.name;
    EXPECT_FALSE(audio_device_order(listed[5], listed[6])); // Casque / casque: equal keys
    EXPECT_FALSE(audio_device_order(listed[6], listed[5]));
}

