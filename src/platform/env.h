// The environment variables the program reads, and the per-user folders it
// derives from them. Every folder given here is absolute; a variable that is
// missing, empty or relative gives none (or the next fallback, where one is
// named), so callers never build paths on a relative base.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The variable's value, or none when it is not set. An empty value is set.
std::optional<std::string> env_var(const char* name);

// The base of the per-user application data: LOCALAPPDATA where it is
// defined; elsewhere the system's own per-user data folder.
std::optional<std::filesystem::path> local_app_data_base();

// The user's profile folder (USERPROFILE, or the home folder where that is
// not defined). When USERPROFILE is set but relative there is no profile:
// a broken value is not papered over with another folder.
std::optional<std::filesystem::path> user_profile_base();

// The folder of installed programs (ProgramFiles), where the system has one.
std::optional<std::filesystem::path> program_files_base();
