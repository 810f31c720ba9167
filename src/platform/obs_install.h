// Where OBS Studio lives on this system, and how the program gets its own
// copy of it.
//
// The program runs OBS from a copy of its own, <data>/obs/<version>, whose
// executable is bin/64bit/<obs_executable_file_name()>. On Windows the copy
// is unpacked from OBS's release archive. OBS publishes no such archive for
// Linux, so there the copy is made from the installed obs-studio package:
// its executable, copied into the same layout (OBS finds its libraries and
// data at their system places; the copy gives the program a path of its own
// and a settings folder of its own).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The executable's file name inside a copy's bin/64bit folder: "obs64.exe"
// on Windows, "obs64" on Linux.
std::string_view obs_executable_file_name();

// The executable of OBS's standard installation, when the system names one
// by an absolute path: %ProgramFiles%\obs-studio\bin\64bit\obs64.exe on
// Windows; /usr/bin/obs on Linux, where tests may name another file with the
// absolute path in MORVELA_SYSTEM_OBS. Whether the file exists is not checked.
std::optional<std::filesystem::path> standard_obs_executable();

// How the program obtains its own copy here.
enum class ObsCopySource : unsigned char {
    ReleaseArchive,       // download and unpack OBS's latest release archive
    StandardInstallation, // copy the executable of the standard installation
};
ObsCopySource native_obs_copy_source();
