/*
 * Checks the pure functions that describe the program's three OBS profiles: the order and fields
 * from profile_specs, the profile names, the full basic.ini text, and the encoder JSON. The
 * expected basic.ini for each other preset is built from the Standard text by swapping single
 * lines. Each test therefore shows exactly which lines a quality or an encoder changes.
 */
#include "obs/profile.h"

#include <gtest/gtest.h>

namespace {

// Standard on a 1920×1080 canvas with x264, giving a 1920×1080 output at 30 fps. The folder has
// non-ASCII letters and spaces, which must appear unchanged in RecFilePath.
const std::string STANDARD_BASIC_INI = "[General]\n"
                                       "Name=Vardelis-standard\n"
                                       "\n"
                                       "[Output]\n"
                                       "Mode=Advanced\n"
                                       "FilenameFormatting=%CCYY-%MM-%DD %hh-%mm-%ss\n"
                                       "\n"
                                       "[AdvOut]\n"
                                       "Encoder=obs_x264\n"
                                       "RecType=Standard\n"
                                       "RecFilePath=/home/léa/Vidéos/Enregistrements de formation\n"
                                       "RecFormat2=hybrid_mp4\n"
                                       "RecFormat=mkv\n"
                                       "RecEncoder=none\n"
                                       "RecUseRescale=false\n"
                                       "UseRescale=false\n"
                                       "RecTracks=7\n"
                                       "Track1Bitrate=128\n"
                                       "Track2Bitrate=128\n"
                                       "Track3Bitrate=128\n"
                                       "Track4Bitrate=128\n"
                                       "Track5Bitrate=128\n"
                                       "Track6Bitrate=128\n"
                                       "\n"
                                       "[Video]\n"
                                       "BaseCX=1920\n"
                                       "BaseCY=1080\n"
                                       "OutputCX=1920\n"
                                       "OutputCY=1080\n"
                                       "FPSType=1\n"
                                       "FPSInt=30\n"
                                       "ScaleType=bicubic\n"
                                       "ColorFormat=NV12\n"
                                       "ColorSpace=709\n"
                                       "ColorRange=Partial\n"
                                       "\n"
                                       "[Audio]\n"
                                       "SampleRate=48000\n"
                                       "ChannelSetup=Stereo\n";

// Replaces the first occurrence of from followed by a newline and keeps the newline. The match
// need not start a line, so from must be unique in the text. If it is missing, the expectation
// fails and replace then throws std::out_of_range for the npos position.
std::string replace_line(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

} // namespace

TEST(ObsProfiles, ChosenQualityFirstThenTheOthersInPresetOrder)
{
    struct Case {
        Quality chosen;
        std::vector<Quality> order;
    };
    // The chosen quality comes first, then the other two in the order Economique, Standard, Haute;
    // choosing Haute therefore gives Haute, Economique, Standard.
    const Case cases[] = {
        {Quality::Economique, {Quality::Economique, Quality::Standard, Quality::Haute}},
        {Quality::Standard, {Quality::Standard, Quality::Economique, Quality::Haute}},
        {Quality::Haute, {Quality::Haute, Quality::Economique, Quality::Standard}},
    };
    for (const Case& c : cases) {
        // Folder, encoder and canvas are copied unchanged into every spec, whatever its quality.
        auto specs = profile_specs(c.chosen, "/rec", VideoEncoder::Nvenc, 1280, 1024);
        ASSERT_EQ(specs.size(), 3u);
        for (size_t i = 0; i < specs.size(); ++i) {
            EXPECT_EQ(specs[i].quality, c.order[i]);
            EXPECT_EQ(specs[i].folder, "/rec");
            EXPECT_EQ(specs[i].encoder, VideoEncoder::Nvenc);
            EXPECT_EQ(specs[i].base_width, 1280u);
            EXPECT_EQ(specs[i].base_height, 1024u);
        }
    }
    EXPECT_EQ(profile_name(Quality::Economique), "Vardelis-economique");
    EXPECT_EQ(profile_name(Quality::Standard), "Vardelis-standard");
    EXPECT_EQ(profile_name(Quality::Haute), "Vardelis-haute");
}

TEST(ObsProfiles, BasicIniOfEachQuality)
{
    const std::string folder = "/home/léa/Vidéos/Enregistrements de formation";
    EXPECT_EQ(basic_ini_text({folder, 1920, 1080, Quality::Standard, VideoEncoder::X264}), STANDARD_BASIC_INI);

    std::string haute = replace_line(STANDARD_BASIC_INI, "Name=Vardelis-standard", "Name=Vardelis-haute");
    // QuickSync writes obs_qsv11_v2 where X264 writes obs_x264. At this canvas, Haute differs from
    // Standard only in its name and encoder.
    haute = replace_line(haute, "Encoder=obs_x264", "Encoder=obs_qsv11_v2");
    EXPECT_EQ(basic_ini_text({folder, 1920, 1080, Quality::Haute, VideoEncoder::QuickSync}), haute);

    // The canvas is the screen's, the output the preset's.
    std::string economique = replace_line(STANDARD_BASIC_INI, "Name=Vardelis-standard", "Name=Vardelis-economique");
    // The 2560×1440 canvas passes through to BaseCX and BaseCY, while the Economique output drops
    // to 1280×720 at 15 fps.
    economique = replace_line(economique, "BaseCX=1920", "BaseCX=2560");
    economique = replace_line(economique, "BaseCY=1080", "BaseCY=1440");
    economique = replace_line(economique, "OutputCX=1920", "OutputCX=1280");
    economique = replace_line(economique, "OutputCY=1080", "OutputCY=720");
    economique = replace_line(economique, "FPSInt=30", "FPSInt=15");
    EXPECT_EQ(basic_ini_text({folder, 2560, 1440, Quality::Economique, VideoEncoder::X264}), economique);
}

TEST(ObsProfiles, RecordFolderIsWrittenAsOneLine)
{
    // Cuts the text from RecFilePath= to the next newline, so any character the writer added to or
    // dropped from the folder would show.
    auto record_path_line = [](const std::filesystem::path& folder) {
        std::string text = basic_ini_text({folder, 1920, 1080, Quality::Standard, VideoEncoder::X264});
        size_t start = text.find("RecFilePath=");
        return text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_EQ(record_path_line(""), "RecFilePath=");
    EXPECT_EQ(record_path_line("/srv/cours/2024"), "RecFilePath=/srv/cours/2024");
    // On Linux a backslash is part of a name, not a separator: it stays, so
    // the line still names the same folder.
    EXPECT_EQ(record_path_line("/srv/a\\b"), "RecFilePath=/srv/a\\b");
}

TEST(ObsProfiles, EncoderSettingsCarryThePresetBitrate)
{
    EXPECT_EQ(encoder_json(Quality::Economique), R"({"bitrate":1500,"rate_control":"CBR"})");
    EXPECT_EQ(encoder_json(Quality::Standard), R"({"bitrate":4000,"rate_control":"CBR"})");
    EXPECT_EQ(encoder_json(Quality::Haute), R"({"bitrate":8000,"rate_control":"CBR"})");
    // Counting the Economique text: two braces, the quoted keys of 9 and 14 characters, 1500, the
    // quoted CBR of 5, two colons and one comma make 37. That count shows no spaces or newline are
    // added.
    EXPECT_EQ(encoder_json(Quality::Economique).size(), 37u);
}
