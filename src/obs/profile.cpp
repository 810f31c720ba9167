/*
 * Turns a ProfileSpec into OBS's profile texts. profile_specs orders the specs, and basic_ini_text
 * and encoder_json fill in the per-quality values from video_of.
 */
#include "obs/profile.h"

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
    // The chosen quality comes first, because write_obs_config opens the first spec's profile. The
    // others follow QUALITY_CHOICES with the chosen one skipped. Example: with Haute chosen, the
    // order is Haute, Economique, Standard.
    std::vector<Quality> order = {chosen};
    for (const Choice<Quality>& other : QUALITY_CHOICES)
        if (other.value != chosen)
            order.push_back(other.value);

    std::vector<ProfileSpec> specs;
    for (Quality quality : order)
        specs.push_back(ProfileSpec{folder, base_width, base_height, quality, encoder});
    return specs;
}

std::string basic_ini_text(const ProfileSpec& spec)
{
    const QualityVideo& video = video_of(spec.quality);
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
    // The folder goes through obs_folder_text, so the path is written in UTF-8 with "/" between
    // folders.
    text += "RecFilePath=" + obs_folder_text(spec.folder) + "\n";
    text += "RecFormat2=hybrid_mp4\n";
    // OBS before 30.2 knows neither hybrid MP4 nor RecFormat2 and reads this
    // key instead; Matroska also keeps what was recorded when OBS is killed.
    text += "RecFormat=mkv\n";
    text += "RecEncoder=none\n";
    text += "RecUseRescale=false\n";
    text += "UseRescale=false\n";
    // Tracks 1, 2 and 3: the computer's sound, the microphone, the meeting.
    text += "RecTracks=" + std::to_string((1u << AUDIO_TRACK_COUNT) - 1) + "\n";
    // All six of OBS's tracks get the same bitrate, not only the recorded ones.
    for (int track = 1; track <= 6; ++track)
        text += "Track" + std::to_string(track) + "Bitrate=" + std::to_string(AUDIO_TRACK_KBPS) + "\n";
    text += "\n";
    text += "[Video]\n";
    // The canvas size comes from the spec and the output size from the quality. When the two
    // differ, OBS scales between them with ScaleType.
    text += "BaseCX=" + std::to_string(spec.base_width) + "\n";
    text += "BaseCY=" + std::to_string(spec.base_height) + "\n";
    text += "OutputCX=" + std::to_string(video.width) + "\n";
    text += "OutputCY=" + std::to_string(video.height) + "\n";
    text += "FPSType=1\n";
    text += "FPSInt=" + std::to_string(video.fps) + "\n";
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
    // The text is built by concatenation; only a decimal number is inserted, so nothing needs
    // escaping.
    return "{\"bitrate\":" + std::to_string(video_of(quality).video_kbps) + ",\"rate_control\":\"CBR\"}";
}
