// The start road: from a Start command to a running OBS recording, then the
// recording loop (loop.h).
//
//     auto ended = start_session(request, commands, sink, options);
//     if (!ended) send Failed with ended.error();
//
// In one blocking sequence it checks the OBS copy, makes the session folder
// and name, writes OBS's configuration (after an encoder probe when OBS's log
// does not tell the encoder), launches OBS, connects, starts recording and
// writes the session file. It sends Progress "Préparation des réglages…",
// at most one Warning (the Zoom notice), "Vérification de la carte
// graphique…", "Lancement d'OBS…", then Status; any step may end it with a
// failure text instead.
//
// What it leaves behind: OBS is not started, or closed again, when a step
// before the recording fails; once OBS records, only a failure to write the
// first session file ends the road, and then the recording is stopped and
// OBS closed (keeping the video so far), so that no recording runs without
// anybody watching it.
//
// Runs on the worker thread and blocks it for up to a few minutes.
#pragma once

#include "obs/encoder.h"
#include "obs/scene_collection.h"
#include "obs/ws.h"
#include "recorder/recorder.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

// Runs the road and then the loop. Success when the loop ended with Finished.
[[nodiscard]] std::expected<void, std::string> start_session(const StartRequest& request,
                                                             Receiver<RecorderCommand>& commands,
                                                             const RecorderEventSink& sink,
                                                             const RecorderOptions& options);

// Writes OBS's whole configuration for the request: the profiles (pointing at
// the recordings folder, with the encoder and the canvas size), the scene
// collection and the WebSocket settings on `port` with `password`.
[[nodiscard]] std::expected<void, std::string>
write_obs_config_for_encoder(const StartRequest& request, uint32_t base_width, uint32_t base_height,
                             const std::filesystem::path& obs_root, const SceneInputs& inputs,
                             const std::string& password, VideoEncoder encoder, uint16_t port);

// Names the video after the session, points OBS at the session folder,
// starts recording and waits up to `wait_started` for OBS to confirm.
[[nodiscard]] std::expected<void, ObsError> start_obs_recording(ObsClient& client, const std::string& session_name,
                                                                const std::filesystem::path& session_folder,
                                                                std::chrono::milliseconds wait_started);

// The Zoom notice, added to the session's warnings and sent as Warning when
// no Zoom meeting window is open at the start.
std::string meeting_not_open_notice(std::string_view software);
