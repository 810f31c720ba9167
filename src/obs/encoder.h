// The video encoder that the OBS profiles name, chosen from OBS's own log.
//
// OBS writes what it found on this computer into its log at start-up. The
// recording start reads the newest log of the OBS copy:
//
//     auto log = read_newest_obs_log(obs_exe);
//     if (log && obs_log_complete(*log))
//         encoder = choose_encoder(*log);
//     else
//         ...launch OBS once with obs_x264, poll read_newest_obs_log until
//            obs_log_complete, close it, then choose_encoder...
//
// Everything here is pure except read_newest_obs_log, which reads the disk.
// All of it may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// In order of preference: the hardware H.264 encoders first, the software
// one last (it is also the one the probe run uses).
enum class VideoEncoder : uint8_t {
    QuickSync = 0, // "obs_qsv11_v2", Intel
    Nvenc = 1,     // "obs_nvenc_h264_tex", NVIDIA
    Amf = 2,       // "h264_texture_amf", AMD
    X264 = 3,      // "obs_x264", software
};

// The OBS encoder id, as written after "Encoder=" in a profile.
std::string_view video_encoder_id(VideoEncoder encoder);

// The first of QuickSync, Nvenc and Amf whose id appears (exact,
// case-sensitive) on some line of the text; X264 when none does. The whole
// text counts, in any line order, with LF or CRLF line ends.
VideoEncoder choose_encoder(std::string_view log_text);

// Whether a log says all it will say about encoders, so that choosing from it
// is meaningful. OBS versions that list their encoders do it under
// "Available Encoders"; OBS 28 and 29 list none, so their log counts once OBS
// reports that its start-up is complete (their hardware encoders then go
// unnamed and the choice falls to x264).
bool obs_log_complete(std::string_view log_text);

// The text of the most recently written "*.txt" file (extension compared
// case-sensitively) in the copy's logs folder, <root>/config/obs-studio/logs.
// Among equal write times the one listed later wins. Nothing when the
// executable is not three folders deep, the folder cannot be listed, or the
// newest file cannot be read or is not UTF-8; older files are never tried.
std::optional<std::string> read_newest_obs_log(const std::filesystem::path& obs_exe);
