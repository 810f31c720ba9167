// How OBS's capture sources are named and set on each system. The scene
// collection is the same everywhere (one screen, the computer's sound, the
// microphone, the meeting's sound, each on its own track); only the source
// kinds and their settings differ with the plug-ins OBS ships there.
#pragma once

#include <cstdint>
#include <string_view>

// How the screen capture finds the chosen screen.
enum class ScreenSetting : uint8_t {
    MonitorId,   // {"monitor_id": <Monitor id as given>}
    ScreenIndex, // {"screen": <Monitor id read as a decimal index>}
};

// When the collection holds the meeting-sound source.
enum class AppAudioWhen : uint8_t {
    MeetingFound,   // only when the recording start found the meeting window
    EveryRecording, // always: the source does not depend on a window
};

// What the meeting-sound source captures.
enum class AppAudioSetting : uint8_t {
    Window,       // one application's sound: {"window": <window spec>}
    OutputDevice, // the whole output again: {"device_id": <as the computer's sound>}
};

struct ObsCaptureSources {
    std::string_view screen_kind;
    ScreenSetting screen_setting = ScreenSetting::MonitorId;
    std::string_view app_audio_kind;
    AppAudioSetting app_audio_setting = AppAudioSetting::Window;
    AppAudioWhen app_audio_when = AppAudioWhen::MeetingFound;
    std::string_view desktop_audio_kind;
    std::string_view microphone_kind;
};

// OBS on Windows: display and WASAPI captures, with per-application sound.
inline constexpr ObsCaptureSources WINDOWS_CAPTURE_SOURCES = {
    .screen_kind = "monitor_capture",
    .screen_setting = ScreenSetting::MonitorId,
    .app_audio_kind = "wasapi_process_output_capture",
    .app_audio_setting = AppAudioSetting::Window,
    .app_audio_when = AppAudioWhen::MeetingFound,
    .desktop_audio_kind = "wasapi_output_capture",
    .microphone_kind = "wasapi_input_capture",
};

// OBS on Linux (X11 and PulseAudio). An output is captured through its
// monitor source, whose name is the output device's id in the audio device
// lists. OBS has no per-application capture there, so the meeting track
// carries the whole output again: the analysis still finds the meeting on it.
inline constexpr ObsCaptureSources LINUX_CAPTURE_SOURCES = {
    .screen_kind = "xshm_input",
    .screen_setting = ScreenSetting::ScreenIndex,
    .app_audio_kind = "pulse_output_capture",
    .app_audio_setting = AppAudioSetting::OutputDevice,
    .app_audio_when = AppAudioWhen::EveryRecording,
    .desktop_audio_kind = "pulse_output_capture",
    .microphone_kind = "pulse_input_capture",
};

// The sources of OBS on this system.
const ObsCaptureSources& native_capture_sources();
