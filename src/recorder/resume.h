// The resume road: takes over a recording that an earlier run of the program
// left running in OBS (the program was closed or crashed; OBS, a process of
// its own, went on recording).
//
//     auto ended = resume_session(obs_exe, recordings_dir, commands, sink, options);
//     if (!ended) send Failed with ended.error();
//
// It reconnects with the password stored in OBS's settings and, when OBS
// still records the newest session left in state recording, runs the
// recording loop for it as if the program had started it: markers, status,
// health warnings and the stop work again. It sends Progress "Reprise de
// l'enregistrement en cours…" and then Status with OBS's own recording time
// and size. When OBS has stopped recording meanwhile, the session is marked
// interrupted and OBS closed. Any earlier failure leaves OBS and the session
// file untouched.
//
// Runs on the worker thread; blocks it a little over 20 s at most before the
// loop.
#pragma once

#include "recorder/recorder.h"

#include <expected>
#include <filesystem>
#include <string>

// The notice written into a resumed session's warnings (never sent as Warning).
inline constexpr const char* resume_notice =
    "Le logiciel a redémarré pendant l'enregistrement : le suivi a été repris.";

[[nodiscard]] std::expected<void, std::string> resume_session(const std::filesystem::path& obs_exe,
                                                              const std::filesystem::path& recordings_dir,
                                                              Receiver<RecorderCommand>& commands,
                                                              const RecorderEventSink& sink,
                                                              const RecorderOptions& options);
