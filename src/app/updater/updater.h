// The App's actions on the program's self-update: the manual check, the
// reason an update cannot install now, the installer's download and start.
//
//   start_manual_update_check(app);                  // the About tab's request
//   if (auto reason = update_blocking_reason(app)) ... // orange sentence
//
// Interface thread. The per-frame steps themselves are in app/app_steps.h;
// the window and the button are drawn by app/updater/update_window.h.
#pragma once

#include "app/frame.h"
#include "update/manifest.h"

#include <optional>
#include <string_view>

struct App;

// Starts the manual check unless one runs; clears the last status line. A
// program built without an update source asks nothing: the status line says
// that this copy has none.
void start_manual_update_check(App& app);

// Why the update cannot be installed now: a recording starting, running or
// stopping, else a transcription or AI formatting running; nothing otherwise.
std::optional<std::string_view> update_blocking_reason(const App& app);

// The update window's accept: the download of the manifest's installer
// starts and the window follows it.
void start_update_download(App& app, const Manifest& manifest, FrameIo& frame);

// Starts a downloaded installer once nothing blocks it, then closes the
// window; a refusal of the system becomes the Failed state. Called at the
// end of the frame, after every step that can start a recording or a job.
void start_ready_installer(App& app, FrameIo& frame);
