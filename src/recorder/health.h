// Health warnings of a running recording: the silent failures a user would
// only discover afterwards (the meeting's sound gone, the microphone off, OBS
// no longer writing, the disk filling up).
//
//     HealthTracker tracker;                       // one per run of the recording loop
//     std::vector<HealthWarning> now = check_recording_health(tracker, elapsed, sample);
//     for (HealthWarning code : now) show(recording_warning_text(code));
//
// The rules judge time by the recording time OBS reports, never by the wall
// clock, and stay silent for the first 20 s of it, except the disk rule.
// Pure functions over plain records; the caller owns the tracker.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A problem seen during a recording; the code travels to the window.
enum class HealthWarning : uint8_t {
    NoMeetingSound = 0, // no meeting sound for 2 minutes
    MicSilent = 1,      // microphone at or below -90 dB for 30 s
    FileNotGrowing = 2, // the output has not grown for 15 s
    LowDisk = 3,        // less free space than 20 minutes of recording need
};

// The text the window shows for each code, in code order.
inline constexpr std::array<std::string_view, 4> RECORDING_WARNING_TEXTS = {
    "Aucun son de la réunion depuis plus de 2 minutes. Vérifiez que la réunion est ouverte et que le volume "
    "n'est pas coupé.",
    "Le micro semble coupé ou débranché : votre voix n'est plus enregistrée.",
    "L'enregistrement n'avance plus : le fichier ne grossit plus. Vérifiez le disque et prévenez le support.",
    "Il reste peu de place sur le disque : l'enregistrement risque de s'arrêter.",
};

std::string_view recording_warning_text(HealthWarning warning);

// What the rules remember between the active ticks of one recording.
struct HealthTracker {
    std::chrono::milliseconds last_meeting_sound{0}; // recording time the meeting was last heard
    std::chrono::milliseconds largest_bytes_at{0};   // recording time the output last grew
    std::optional<std::chrono::milliseconds> mic_silent_since; // start of the current microphone silence
    uint64_t largest_bytes = 0;
    bool meeting_sound_seen = false; // the computer's sound has been reported at least once
};

// One active tick's measurements.
struct HealthSample {
    std::optional<uint64_t> free_disk; // free bytes on the session folder's disk; none when unmeasured
    std::optional<float> desktop;      // highest "Audio du bureau" level since the previous tick, dB
    std::optional<float> mic;          // the same for "Micro"
    uint64_t bytes = 0;                // output size as OBS reports it
    double bytes_per_second = 0;       // the quality's expected data rate
};

// The codes present at recording time `elapsed`, ascending, each once.
// Updates the tracker.
std::vector<HealthWarning> check_recording_health(HealthTracker& tracker, std::chrono::milliseconds elapsed,
                                                  const HealthSample& sample);

// The free space below which LowDisk fires: twenty minutes at the rate, at
// least 1 000 000 000 bytes.
uint64_t low_disk_threshold(double bytes_per_second);
