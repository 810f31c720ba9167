// The layout of the program's OBS copy and the names the program gives
// inside it, in one place for the installation, the launch, the settings
// writer, the scene collection and the recording loop:
//
//     <root>/bin/64bit/<executable>      obs_exe_path(root)
//     <root>/portable_mode.txt           makes OBS keep its settings in the copy
//     <root>/config/obs-studio           obs_settings_dir(root): profiles,
//                                        scenes/<collection>.json, logs, plug-ins
//
// Path arithmetic only; nothing here touches the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

inline constexpr std::string_view PORTABLE_MODE_FILE = "portable_mode.txt";
// The scene collection the program writes and has OBS open.
inline constexpr std::string_view COLLECTION_NAME = "Vardelis";
// The collection's audio inputs, whose levels the recording loop reads.
inline constexpr std::string_view DESKTOP_AUDIO_INPUT = "Audio du bureau";
inline constexpr std::string_view MICROPHONE_INPUT = "Micro";
inline constexpr std::string_view APP_AUDIO_INPUT = "Son de l'application";

// <root>/bin/64bit/<obs executable>.
std::filesystem::path obs_exe_path(const std::filesystem::path& root);

// The copy's root from its executable: three folders up. Nothing when the
// path has fewer levels.
std::optional<std::filesystem::path> obs_root_of_exe(const std::filesystem::path& obs_exe);

// OBS's settings folder in the copy: <root>/config/obs-studio.
std::filesystem::path obs_settings_dir(const std::filesystem::path& obs_root);

// <root>/portable_mode.txt
std::filesystem::path portable_mode_path(const std::filesystem::path& obs_root);
