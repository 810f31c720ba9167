#include "obs/encoder.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name)
{
    return read_file_text(fs::path(MORVELA_SOURCE_DIR) / "tests" / "obs" / "data" / name);
}

// A log of OBS 28 to 31 on Windows lists the encoders it found in a section
// of its own, by their ids.
const std::string WINDOWS_LOG_HEAD = "12:00:00.000: OBS 31.0.0 (64-bit, windows)\r\n"
                                     "12:00:01.000: ---------------------------------\r\n"
                                     "12:00:01.000: Available Encoders:\r\n"
                                     "12:00:01.000:   Video Encoders:\r\n";

} // namespace

TEST(ChooseEncoder, PrefersQuickSyncThenNvencThenAmfAndFallsBackToX264)
{
    struct Case {
        std::string text;
        VideoEncoder expected;
    };
    const Case cases[] = {
        {"", VideoEncoder::X264},
        {"12:00:01.000: \t- obs_x264\n", VideoEncoder::X264},
        {"\t- h264_texture_amf\n\t- obs_nvenc_h264_tex\n", VideoEncoder::Nvenc},
        {"\t- obs_nvenc_h264_tex\n\t- h264_texture_amf\n", VideoEncoder::Nvenc},
        // NVENC on an early line, Quick Sync on a late one: the preference decides.
        {"\t- obs_nvenc_h264_tex\n\t- h264_texture_amf\n\t- obs_x264\nlater: obs_qsv11_v2", VideoEncoder::QuickSync},
        {"\t- h264_texture_amf\n", VideoEncoder::Amf},
        {"\t- h264_texture_amf_v2\n", VideoEncoder::Amf}, // inside a longer word still counts
        {"\t- OBS_NVENC_H264_TEX\n\t- H264_TEXTURE_AMF\n", VideoEncoder::X264},
        {WINDOWS_LOG_HEAD + "12:00:01.000: \t- obs_nvenc_h264_tex\r\n12:00:01.000: \t- obs_x264\r\n",
         VideoEncoder::Nvenc},
        // OBS 29 on Linux names no encoder id, only what its plug-ins found.
        {fixture("obs-29.0.2-linux.txt"), VideoEncoder::X264},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_encoder(c.text), c.expected) << c.text;
}

TEST(ChooseEncoder, EncoderIdsAreTheOnesProfilesName)
{
    EXPECT_EQ(video_encoder_id(VideoEncoder::QuickSync), "obs_qsv11_v2");
    EXPECT_EQ(video_encoder_id(VideoEncoder::Nvenc), "obs_nvenc_h264_tex");
    EXPECT_EQ(video_encoder_id(VideoEncoder::Amf), "h264_texture_amf");
    EXPECT_EQ(video_encoder_id(VideoEncoder::X264), "obs_x264");
}

TEST(ObsLogComplete, OnTheEncoderListOrOnceStartUpIsComplete)
{
    const std::string obs29 = fixture("obs-29.0.2-linux.txt");
    ASSERT_NE(obs29, "<absent>");
    const std::string obs29_starting = obs29.substr(0, obs29.find("==== Startup complete"));

    EXPECT_TRUE(obs_log_complete(obs29));
    EXPECT_FALSE(obs_log_complete(obs29_starting));
    EXPECT_TRUE(obs_log_complete(WINDOWS_LOG_HEAD));
    EXPECT_FALSE(obs_log_complete(""));
    EXPECT_FALSE(obs_log_complete("12:00:00.000: available encoders:\n"));
}

class NewestObsLog : public ::testing::Test {
protected:
    fs::path exe() const { return temp.path() / "copy" / "bin" / "64bit" / "obs64"; }
    fs::path logs() const { return temp.path() / "copy" / "config" / "obs-studio" / "logs"; }

    // Writes a log whose write time is `age` before a fixed moment.
    void write_log(const std::string& name, const std::string& text, std::chrono::seconds age)
    {
        fs::create_directories(logs());
        write_file_text(logs() / name, text);
        fs::last_write_time(logs() / name, base_time - age);
    }

    TempFolder temp;
    fs::file_time_type base_time = fs::file_time_type::clock::now();
};

TEST_F(NewestObsLog, ReadsTheMostRecentlyWrittenTxtFile)
{
    write_log("2024-05-02 09-00-00.txt", "older", std::chrono::seconds(60));
    write_log("2024-05-02 08-00-00.txt", "newest", std::chrono::seconds(1)); // the name's date does not count
    write_log("2024-05-02 10-00-00.TXT", "upper-case extension", std::chrono::seconds(0));
    write_log("2024-05-02 10-00-00.txt.old", "other extension", std::chrono::seconds(0));
    write_log(".txt", "no extension at all", std::chrono::seconds(0));

    EXPECT_EQ(read_newest_obs_log(exe()), "newest");
}

TEST_F(NewestObsLog, GivesNothingRatherThanAnOlderLog)
{
    EXPECT_EQ(read_newest_obs_log(exe()), std::nullopt); // no logs folder

    fs::create_directories(logs());
    EXPECT_EQ(read_newest_obs_log(exe()), std::nullopt); // empty folder

    write_log("old.txt", "Available Encoders", std::chrono::seconds(60));
    write_log("new.txt", "caf\xE9", std::chrono::seconds(1)); // Latin-1, not UTF-8
    EXPECT_EQ(read_newest_obs_log(exe()), std::nullopt);

    EXPECT_EQ(read_newest_obs_log("obs64"), std::nullopt); // not three folders deep
}
