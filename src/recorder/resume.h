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

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// The notice written into a resumed session's warnings (never sent as Warning).
inline constexpr const char* resume_notice =
    "Le logiciel a redémarré pendant l'enregistrement : le suivi a été repris.";

// The video's time when a recording is taken over, for the markers. The
// session's started_at names the instant OBS confirmed the start, so the
// wall clock since then is the video's time, to the clock's own changes in
// between (an adjustment of the computer's time moves the markers as much).
// OBS's own recording time runs behind the video whenever OBS lags, never
// ahead: it is the floor, and the answer when started_at cannot be read.
std::chrono::milliseconds video_time_at_resume(std::string_view started_at, std::chrono::milliseconds obs_time,
                                               std::chrono::system_clock::time_point now);

[[nodiscard]] std::expected<void, std::string> resume_session(const std::filesystem::path& obs_exe,
                                                              const std::filesystem::path& recordings_dir,
                                                              Receiver<RecorderCommand>& commands,
                                                              const RecorderEventSink& sink,
                                                              const RecorderOptions& options);
