// The FFmpeg runs against Debian's FFmpeg on media made here with its lavfi sources.
#include "analysis/cancelled_texts.h"
#include "analysis/ffmpeg_run.h"
#include "analysis/slides/slides_run.h"

#include "platform/process.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path FFMPEG = "/usr/bin/ffmpeg";

// Builds test media by running FFmpeg directly, with the banner and log noise off and overwriting
// allowed; a failed start or a non-zero exit records a fatal failure naming the output path.
void make_media(std::vector<std::string> args)
{
    args.insert(args.begin(), {"-hide_banner", "-v", "error", "-y"});
    auto child = spawn_process(FFMPEG, args);
    ASSERT_TRUE(child) << child.error();
    ASSERT_EQ(child->wait(), 0) << args.back();
}

// Overwrites `count` runs of 64 bytes in the middle of the file with noise:
// FFmpeg then reports a decoding error for most audio frames.
void damage(const fs::path& from, const fs::path& to, int count)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The fixed seed makes the damaged file identical on every run, so the flood of decoding
    // errors is reproducible.
    std::mt19937 random(7);
    // Each 64-byte run starts in the middle 80% of the file and still ends inside it, so the first
    // and last tenth are never touched.
    std::uniform_int_distribution<std::size_t> place(bytes.size() / 10, bytes.size() * 9 / 10 - 64);
    for (int i = 0; i < count; ++i) {
        std::size_t at = place(random);
        for (std::size_t k = 0; k < 64; ++k)
            bytes[at + k] = static_cast<char>(random() & 0xFF);
    }
    std::ofstream(to, std::ios::binary) << bytes;
}

// Steps one byte past each hit, so overlapping occurrences are counted too.
std::size_t count_of(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class FfmpegRuns : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The media are made once for the whole suite and only read by the tests; each test writes
        // into its own `work` folder instead.
        media_ = new TempFolder;
        // 10 s: three colour cards (a new key frame every second) over a tone and a silent track.
        make_media({"-filter_complex",
                    "color=c=red:s=160x120:r=5:d=3[a];color=c=blue:s=160x120:r=5:d=3[b];"
                    "color=c=green:s=160x120:r=5:d=4[c];[a][b][c]concat=n=3:v=1:a=0[v];"
                    "sine=f=440:d=10[s];anullsrc=r=48000:cl=mono:d=10[n]",
                    "-map", "[v]", "-map", "[s]", "-map", "[n]", "-c:v", "libx264", "-g", "5", "-c:a", "aac",
                    (media_->path() / "cours test.mkv").string()});
        // 100 s of sound only, then the same with damaged audio data.
        make_media({"-f", "lavfi", "-i", "sine=f=440:d=100", "-c:a", "aac", "-b:a", "32k",
                    (media_->path() / "long.mp4").string()});
        // Derived from long.mp4, so it must be made after it.
        damage(media_->path() / "long.mp4", media_->path() / "abime.mp4", 1500);
    }
    static void TearDownTestSuite()
    {
        // Deleting the folder removes the shared media after the last test.
        delete media_;
        media_ = nullptr;
    }

    static fs::path media(const char* name) { return media_->path() / name; }

    // The same list extraction_args builds for a track with a filter, so these runs exercise a
    // real extraction command.
    std::vector<std::string> extraction(const fs::path& video, unsigned track, const fs::path& out)
    {
        return {"-v", "error", "-y", "-i", video.string(), "-map", "0:a:" + std::to_string(track), "-vn", "-ac", "1",
                "-ar", "16000", "-af", "highpass=f=80,dynaudnorm=f=150:g=15:p=0.9", "-c:a", "pcm_s16le",
                out.string()};
    }

    TempFolder work;
    // A fresh flag per test, so raising it in one test cannot cancel another test's run.
    CancelFlag cancel;

private:
    static TempFolder* media_;
};

TempFolder* FfmpegRuns::media_ = nullptr;

} // namespace

TEST_F(FfmpegRuns, ProbeGivesTheInputDescription)
{
    // The report is FFmpeg's description of the input: two " Audio: " lines, one each for the tone
    // and the silent track, and a duration whose fraction is left unchecked.
    auto report = run_ffmpeg_probe(FFMPEG, media("cours test.mkv"), cancel);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(count_of(*report, " Audio: "), 2u) << *report;
    EXPECT_NE(report->find("Duration: 00:00:10."), std::string::npos) << *report;

    // A path with no binary behind it makes the start fail; the error quotes the system's message.
    auto missing = run_ffmpeg_probe(work.path() / "ffmpeg", media("cours test.mkv"), cancel);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "FFmpeg ne démarre pas : No such file or directory (os error 2)");
}

TEST_F(FfmpegRuns, LoudnessGivesTheVolumedetectReport)
{
    // A 10,000 ms duration is under the window threshold, so the whole track is measured.
    auto tone = run_ffmpeg_loudness(FFMPEG, loudness_args(media("cours test.mkv"), 0, 10'000), cancel);
    ASSERT_TRUE(tone);
    EXPECT_NE(tone->find("mean_volume: "), std::string::npos) << *tone;
    auto silence = run_ffmpeg_loudness(FFMPEG, loudness_args(media("cours test.mkv"), 1, 10'000), cancel);
    ASSERT_TRUE(silence);
    // Track 1 is digital silence, which volumedetect reports as -91.0 dB.
    EXPECT_NE(silence->find("max_volume: -91.0 dB"), std::string::npos) << *silence;
    // A track that does not exist is not an error here: the run still succeeds and the report
    // simply has no volume lines.
    auto absent = run_ffmpeg_loudness(FFMPEG, loudness_args(media("cours test.mkv"), 5, 10'000), cancel);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->find("max_volume"), std::string::npos);

    EXPECT_FALSE(
        run_ffmpeg_loudness(work.path() / "ffmpeg", loudness_args(media("long.mp4"), 0, std::nullopt), cancel));
}

TEST_F(FfmpegRuns, ExtractionWritesTheWholeTrackOrQuotesFfmpeg)
{
    const fs::path wav = work.path() / "moi.wav";
    auto done = run_ffmpeg_cancellable(FFMPEG, extraction(media("cours test.mkv"), 0, wav), 0, cancel);
    ASSERT_TRUE(done) << done.error();
    // 10 s at 16,000 samples of 2 bytes each is 320,000 bytes of samples, before the header.
    EXPECT_GE(fs::file_size(wav), 10u * 32000u);

    // Track index 7 is zero-based, so the text calls it track 8 and keeps FFmpeg's whole two-line
    // message, trimmed.
    auto failed = run_ffmpeg_cancellable(FFMPEG, extraction(media("cours test.mkv"), 7, wav), 7, cancel);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Extraction de la piste audio 8 impossible : Stream map '0:a:7' matches no streams.\n"
                              "To ignore this, add a trailing '?' to the map.");

    auto missing = run_ffmpeg_cancellable(work.path() / "ffmpeg", extraction(media("long.mp4"), 0, wav), 0, cancel);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "FFmpeg ne démarre pas : No such file or directory (os error 2)");
}

TEST_F(FfmpegRuns, ADamagedFileFloodingErrorsStillFinishes)
{
    // FFmpeg writes far more than a pipe holds about this file (over 100 KB):
    // only an error output read while it runs lets it reach its end.
    const fs::path wav = work.path() / "participants.wav";
    auto done = run_ffmpeg_cancellable(FFMPEG, extraction(media("abime.mp4"), 0, wav), 0, cancel);
    ASSERT_TRUE(done) << done.error();
    // 1,000,000 bytes is about 31 s of 16 kHz mono samples, so decoding kept going past the
    // damaged frames.
    EXPECT_GT(fs::file_size(wav), 1'000'000u);
}

TEST_F(FfmpegRuns, KeysTypedInTheProgramsTerminalNeverReachFfmpeg)
{
    // The test's own standard input becomes a pipe holding "q": an FFmpeg that
    // read it would stop at once and still exit 0 with a cut track.
    int ends[2];
    // The "q" lines are written before the swap, so an FFmpeg that read its input would find them
    // at once.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "q\nq\nq\n", 6), 6);
    // The original input is kept and put back after the run, so later tests and the runner see the
    // real standard input again.
    int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    ::dup2(ends[0], 0);
    ::close(ends[0]);
    const fs::path wav = work.path() / "moi.wav";
    auto done = run_ffmpeg_cancellable(FFMPEG, extraction(media("long.mp4"), 0, wav), 0, cancel);
    ::dup2(saved, 0);
    ::close(saved);
    ::close(ends[1]);
    ASSERT_TRUE(done) << done.error();
    // 100 s at 32,000 bytes per second; any early stop would leave less.
    EXPECT_GE(fs::file_size(wav), 100u * 32000u); // all 100 s
}

TEST_F(FfmpegRuns, ACancelStopsAnExtractionWithinARound)
{
    // An endless input: only the cancel ends this run.
    const fs::path wav = work.path() / "moi.wav";
    // `-re` paces the endless sine source at real time, so the run ends only when cancelled.
    const std::vector<std::string> args = {"-v", "error", "-y", "-re", "-f", "lavfi", "-i", "sine=f=440", "-c:a",
                                           "pcm_s16le", wav.string()};
    Clock::time_point raised_at;
    // The stop token lets the jthread's destructor end the wait early if the test leaves before
    // the join.
    std::jthread canceller([&](std::stop_token stop) {
        // FFmpeg is running once its output grows; bounded so a broken run cannot wait forever.
        std::error_code error;
        for (auto until = Clock::now() + 30s; !stop.stop_requested() && Clock::now() < until;
             std::this_thread::sleep_for(10ms))
            if (fs::file_size(wav, error) > 1000 && !error)
                break;
        // The time is taken just before raising, so the measured delay covers only the reaction to
        // the cancel.
        raised_at = Clock::now();
        cancel.raise();
    });
    auto done = run_ffmpeg_cancellable(FFMPEG, args, 0, cancel);
    auto ended_at = Clock::now();
    canceller.join();
    ASSERT_FALSE(done);
    // A cancelled extraction comes back as an error carrying the shared cancellation text.
    EXPECT_EQ(done.error(), TRANSCRIPTION_CANCELLED_TEXT);
    EXPECT_LT(ended_at - raised_at, 2s);
}

TEST_F(FfmpegRuns, SlideRunGivesTheFrameLog)
{
    // The folder name holds a space and a percent sign, to check that both reach FFmpeg untouched.
    const fs::path captures = work.path() / "cours 100%.captures";
    fs::create_directories(captures);
    auto slide_args = [&](const fs::path& video) {
        // Only key frames are decoded, and the first frame plus each scene change above 0.03 are
        // kept, with showinfo logging a pts_time per kept frame. In the output pattern `%%` is
        // FFmpeg's literal percent, so the images land in the folder made above.
        return std::vector<std::string>{"-hide_banner", "-skip_frame", "nokey", "-i", video.string(), "-vf",
                                        "select='eq(n,0)+gt(scene,0.03)',showinfo,scale=1280:-2", "-vsync", "vfr",
                                        (work.path() / "cours 100%%.captures" / "brut_%04d.png").string()};
    };
    auto log = run_slide_ffmpeg(FFMPEG, slide_args(media("cours test.mkv")), cancel);
    ASSERT_TRUE(log) << log.error();
    EXPECT_FALSE(log->cancelled);
    // Three kept frames, one per colour card.
    EXPECT_EQ(count_of(log->text, "pts_time:"), 3u) << log->text;
    EXPECT_TRUE(fs::exists(captures / "brut_0003.png"));

    // A sound-only input has no picture to select from.
    auto failed = run_slide_ffmpeg(FFMPEG, slide_args(media("long.mp4")), cancel);
    // With no video stream the run fails with this fixed text.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Extraction des captures d'écran impossible.");

    // The flag is raised before the run starts. Unlike an extraction, a slide run reports
    // cancellation as a success with `cancelled` set.
    CancelFlag raised;
    raised.raise();
    auto cancelled = run_slide_ffmpeg(FFMPEG, slide_args(media("cours test.mkv")), raised);
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_TRUE(cancelled->cancelled);
}
