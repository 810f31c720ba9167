// The system's side of running OBS Studio from the program's own copy: how
// the copy is told where its settings live, how a running OBS of that copy is
// recognised, and how it is asked to close the way a user closes it.
//
//   SpawnOptions options;
//   options.environment = obs_launch_environment(obs_root);
//   args.insert(args.end(), obs_extra_args().begin(), obs_extra_args().end());
//   ...spawn_detached(obs_exe, args, options)...
//   std::vector<ProcessId> running = find_obs_copy_processes(obs_exe, obs_root);
//   ask_obs_to_close(running.front());
//
// OBS keeps its settings, logs and WebSocket password in <root>/config/obs-studio
// only when it is started from the copy as below; any other OBS on the computer
// (the user's own) is never taken for the program's.
//
// Every function may be called from any thread.
#pragma once

#include "platform/process.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Variables set for OBS over the inherited environment so that it reads and
// writes its settings inside the copy.
std::vector<std::pair<std::string, std::string>> obs_launch_environment(const std::filesystem::path& obs_root);

// Arguments added after the program's own six. On Linux "--multi": without
// it, a new OBS that sees any other OBS on the computer stops on a modal
// "already running" question and never opens its WebSocket server.
const std::vector<std::string>& obs_extra_args();

// The running processes, in ascending process id order, whose executable is
// the file `obs_exe` and that were started for the copy at `obs_root` (their
// environment is the one of obs_launch_environment). A process whose
// executable or environment cannot be read, such as another user's, never
// matches.
std::vector<ProcessId> find_obs_copy_processes(const std::filesystem::path& obs_exe,
                                               const std::filesystem::path& obs_root);

// Asks a process to close as its window's close button would, once:
// WM_DELETE_WINDOW to each of its top-level windows (shown or not). A process
// with no such window, or when the display cannot be reached, gets SIGINT,
// which OBS handles the same way (it stops a recording cleanly and exits).
// Gives how many windows were asked, 0 when the signal was sent instead.
size_t ask_obs_to_close(ProcessId pid);
