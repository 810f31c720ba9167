#include "obs/profile.h"

#include <array>

namespace {

struct QualityPreset {
    uint32_t output_width;
    uint32_t output_height;
    uint32_t fps;
    uint32_t bitrate_kbps;
};

const QualityPreset& preset_of(Quality quality)
{
    static constexpr std::array<QualityPreset, 3> PRESETS = {{
        {1280, 720, 15, 1500},
        {1920, 1080, 30, 4000},
        {1920, 1080, 30, 8000},
    }};
    return PRESETS.at(static_cast<size_t>(quality));
}

} // namespace

std::string obs_folder_text(const std::filesystem::path& folder)
{
    // The generic form turns a separating backslash into "/" and leaves one
    // that belongs to a name alone.
    std::u8string text = folder.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string profile_name(Quality quality)
{
    return "Vardelis-" + std::string(quality_word(quality));
}

std::vector<ProfileSpec> profile_specs(Quality chosen, const std::filesystem::path& folder, VideoEncoder encoder,
                                       uint32_t base_width, uint32_t base_height)
{
    std::vector<Quality> order = {chosen};
    for (Quality other : {Quality::Economique, Quality::Standard, Quality::Haute})
        if (other != chosen)
            order.push_back(other);

    std::vector<ProfileSpec> specs;
    for (Quality quality : order)
        specs.push_back(ProfileSpec{folder, base_width, base_height, quality, encoder});
    return specs;
}

std::string basic_ini_text(const ProfileSpec& spec)
{
    const QualityPreset& preset = preset_of(spec.quality);
    std::string text;
    text += "[General]\n";
    text += "Name=" + profile_name(spec.quality) + "\n";
    text += "\n";
    text += "[Output]\n";
    text += "Mode=Advanced\n";
    text += "FilenameFormatting=%CCYY-%MM-%DD %hh-%mm-%ss\n";
    text += "\n";
    text += "[AdvOut]\n";
    text += "Encoder=" + std::string(video_encoder_id(spec.encoder)) + "\n";
    text += "RecType=Standard\n";
    text += "RecFilePath=" + obs_folder_text(spec.folder) + "\n";
    text += "RecFormat2=hybrid_mp4\n";
    // OBS before 30.2 knows neither hybrid MP4 nor RecFormat2 and reads this
    // key instead; Matroska also keeps what was recorded when OBS is killed.
    text += "RecFormat=mkv\n";
    text += "RecEncoder=none\n";
    text += "RecUseRescale=false\n";
    text += "UseRescale=false\n";
    // Tracks 1, 2 and 3: the computer's sound, the microphone, the meeting.
    text += "RecTracks=7\n";
    for (int track = 1; track <= 6; ++track)
        text += "Track" + std::to_string(track) + "Bitrate=128\n";
    text += "\n";
    text += "[Video]\n";
    text += "BaseCX=" + std::to_string(spec.base_width) + "\n";
    text += "BaseCY=" + std::to_string(spec.base_height) + "\n";
    text += "OutputCX=" + std::to_string(preset.output_width) + "\n";
    text += "OutputCY=" + std::to_string(preset.output_height) + "\n";
    text += "FPSType=1\n";
    text += "FPSInt=" + std::to_string(preset.fps) + "\n";
    text += "ScaleType=bicubic\n";
    text += "ColorFormat=NV12\n";
    text += "ColorSpace=709\n";
    text += "ColorRange=Partial\n";
    text += "\n";
    text += "[Audio]\n";
    text += "SampleRate=48000\n";
    text += "ChannelSetup=Stereo\n";
    return text;
}

std::string encoder_json(Quality quality)
{
    return "{\"bitrate\":" + std::to_string(preset_of(quality).bitrate_kbps) + ",\"rate_control\":\"CBR\"}";
}
