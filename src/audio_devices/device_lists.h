// The microphones and sound outputs the user can give OBS, for the settings'
// audio tab.
//
//   AudioDeviceLists lists;
//   refresh_audio_devices(lists);        // blocks: at most about 2 s per list
//   for (const AudioDevice& mic : lists.mic_devices) ...
//
// Lists put the system's default device first, then the others by name
// without regard to case. A list that cannot be read is empty; nothing is
// reported.
#pragma once

#include "platform/audio_devices.h"

#include <string>
#include <vector>

// Whether `a` comes before `b`: a default device before any other, then by
// name lower-cased with the full Unicode mapping, compared byte by byte (a
// prefix first). A strict weak order: equal keys keep their order under
// std::stable_sort.
bool audio_device_order(const AudioDevice& a, const AudioDevice& b);

// The active devices of one direction in the order above; empty when the
// system's sound service cannot be asked. A single unreadable device is left
// out. Gives up after about 2 s, so a stuck sound server never freezes the
// caller. Runs on the calling thread.
std::vector<AudioDevice> list_audio_devices(AudioDirection direction);

// The lists the settings page shows.
struct AudioDeviceLists {
    std::vector<AudioDevice> mic_devices;
    std::vector<AudioDevice> output_devices;
    bool devices_loaded = false; // set once both lists have been read
};

// Replaces the microphone list, then the output list, each read on a thread
// of its own that is joined at once, then sets `devices_loaded`. A listing
// thread that cannot start or ends by an exception gives an empty list.
// Blocks the caller for both listings.
void refresh_audio_devices(AudioDeviceLists& lists);
