// The encoder probe: when no OBS log tells which video encoders this computer
// has, OBS is started once, only to write that log, and closed again.
//
//     auto log = read_newest_obs_log(obs_exe);
//     VideoEncoder encoder = VideoEncoder::X264;
//     if (log && obs_log_complete(*log))
//         encoder = choose_encoder(*log);
//     else {
//         ...write OBS's configuration with VideoEncoder::X264...
//         auto probed = probe_video_encoder(obs_exe);
//         if (!probed) return std::unexpected(probed.error());
//         encoder = *probed;
//     }
//
// The probe never connects to OBS. It blocks the calling thread for as long
// as OBS takes to start (a few seconds), at most about a minute, plus the close.
#pragma once

#include "obs/encoder.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

struct EncoderProbeLimits {
    std::chrono::milliseconds log_wait{60000};        // for OBS to finish starting
    std::chrono::milliseconds poll{500};              // between two looks at the log
    std::chrono::milliseconds settle{2000};           // left to OBS between a complete log and the close
    std::chrono::milliseconds close_after_log{30000}; // close_obs time-out once the log is complete
    std::chrono::milliseconds close_without_log{5000}; // close_obs time-out when it never was
};

// Launches the copy's OBS with the economique profile and the collection
// "Vardelis", reads its newest log right away and then every `poll` until the
// log is complete (obs_log_complete: the encoder list of newer OBS versions,
// or the end of the start-up of OBS 28 and 29), closes OBS and gives
// choose_encoder of that log. Errors: launch_obs's texts, and
// "OBS ne démarre pas : impossible de choisir l'encodeur vidéo." once more
// than `log_wait` has passed without a complete log (OBS is closed first).
//
// OBS's configuration must already be written, with the software encoder.
[[nodiscard]] std::expected<VideoEncoder, std::string> probe_video_encoder(const std::filesystem::path& obs_exe,
                                                                           const EncoderProbeLimits& limits = {});
