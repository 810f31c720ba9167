// The OBS profiles, one per recording quality, so that OBS can be
// started with the chosen quality's profile while the two others stay ready.
//
//     auto specs = profile_specs(Quality::Haute, recordings_dir, encoder, 1920, 1080);
//     // specs[0] is haute, then economique, standard
//     std::string ini = basic_ini_text(specs[0]);
//     std::string json = encoder_json(specs[0].quality); // streamEncoder.json and recordEncoder.json
//
// Pure functions; where the files go is obs_settings.h's business.
#pragma once

#include "obs/encoder.h"
#include "session/kinds.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One profile to write.
struct ProfileSpec {
    std::filesystem::path folder; // the recordings folder: the profile's default record path
    uint32_t base_width = 1920;   // OBS's canvas, in pixels: the chosen screen's size
    uint32_t base_height = 1080;
    Quality quality = Quality::Standard;
    VideoEncoder encoder = VideoEncoder::X264;
};

// "Vardelis-" and the quality word: the profile's name and folder name, and
// the value after OBS's "--profile" switch.
std::string profile_name(Quality quality);

// One spec per quality, with the same folder, encoder and base size: the
// chosen quality first, then the others in the window's order (economique,
// standard, haute).
std::vector<ProfileSpec> profile_specs(Quality chosen, const std::filesystem::path& folder, VideoEncoder encoder,
                                       uint32_t base_width, uint32_t base_height);

// A folder as OBS takes it, in basic.ini's RecFilePath and in the record
// folder requests: UTF-8 with "/" between folders. Where "\\" separates
// folders it becomes "/"; elsewhere it is a character of a name and stays, so
// the text still names the same folder.
std::string obs_folder_text(const std::filesystem::path& folder);

// The profile's "basic.ini": LF line ends, the last line included.
std::string basic_ini_text(const ProfileSpec& spec);

// The text of both "streamEncoder.json" and "recordEncoder.json":
// {"bitrate":<kbit/s>,"rate_control":"CBR"}, without any white space.
std::string encoder_json(Quality quality);
