/*
 * Drives run_whisper against a FakeTool named whisper-cli whose behaviour set_mode chooses. The
 * tests fix how the wrapper starts the program, forwards its progress, reads the JSON it leaves
 * behind and turns each failure into a sentence. WhisperScene owns a temporary folder holding the
 * tool, a WAV, the output prefix and the JSON path, along with the collected percents and a cancel
 * flag. Its run() passes all of these to run_whisper with the simple progress reader. The FakeTool
 * records the arguments, stdin target and nice level it was started with, so the tests compare
 * them to what was sent.
 */
#include "analysis/whisper/whisper_run.h"

#include "analysis/cancelled_texts.h"
#include "support/fake_tools.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain reading of "progress = N%" lines; the real parser is tested on its own.
std::optional<std::uint8_t> read_progress(std::string_view line)
{
    // Takes the integer after the 10 characters of "progress ="; atoi stops at the %, and lines
    // without the marker are not progress.
    std::size_t at = line.find("progress =");
    if (at == std::string_view::npos)
        return std::nullopt;
    int value = std::atoi(std::string(line.substr(at + 10)).c_str());
    return static_cast<std::uint8_t>(value);
}

struct WhisperScene {
    TempFolder folder;
    FakeTool tool{folder.path(), "whisper-cli"};
    fs::path wav = folder.path() / "moi.part.wav";
    fs::path prefix = folder.path() / "moi.part0000";
    fs::path json = folder.path() / "moi.part0000.json";
    std::vector<std::uint8_t> percents;
    CancelFlag cancel;

    // Writes a small file at the -f path so the audio argument names a file that exists.
    WhisperScene() { write_file_text(wav, "RIFF"); }

    std::vector<std::string> args() const
    {
        return {"-m",      "modele.bin", "-l",  "fr", "-t",   "3",           "--vad", "--vad-model", "vad.bin",
                "--max-context", "0",    "-pp", "-oj", "-of", prefix.string(), "--prompt", "Jeanne, Marc",
                "-f",      wav.string()};
    }

    // Each call passes the same args() the tool's recorded arguments are compared with, and
    // appends every reported percent to percents.
    std::expected<std::string, std::string> run()
    {
        return run_whisper(tool.path(), args(), json, cancel, read_progress,
                           [this](std::uint8_t percent) { percents.push_back(percent); });
    }
};

} // namespace

TEST(WhisperRun, GivesTheJsonWhisperWroteAndReportsEveryProgressLine)
{
    WhisperScene scene;
    write_file_text(scene.json, "{\"transcription\": []}"); // an earlier run's result is never read back
    auto json = scene.run();
    ASSERT_TRUE(json) << json.error();
    EXPECT_NE(json->find("\"text\": \" Bonjour à tous\""), std::string::npos);
    // Every progress line of the fake's default mode is forwarded in order, both ends included.
    EXPECT_EQ(scene.percents, (std::vector<std::uint8_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(scene.tool.args(), scene.args());
    // The program is started with /dev/null as its standard input and at nice level 19.
    EXPECT_EQ(scene.tool.stdin_target(), "/dev/null");
    EXPECT_EQ(scene.tool.nice(), 19);
}

TEST(WhisperRun, ReadsPastBytesThatAreNotUtf8)
{
    // A Latin-1 path in a log line, then 200 KB more: the reader neither stops
    // forwarding (progress would be lost) nor closes the pipe (SIGPIPE).
    WhisperScene scene;
    scene.tool.set_mode("latin1");
    auto json = scene.run();
    ASSERT_TRUE(json) << json.error();
    // All five percents still arrive after the non-UTF-8 bytes and the 200 KB that follow them,
    // and the run succeeds.
    EXPECT_EQ(scene.percents, (std::vector<std::uint8_t>{0, 25, 50, 75, 100}));
}

TEST(WhisperRun, FailuresGiveTheirSentence)
{
    struct Case {
        const char* mode;
        std::string expected_start;
    };
    // The fail case must match whole. It keeps only the last eight error lines (5 to 12), joined
    // by " | ", so earlier ones are dropped. The crash case is matched only by its fixed start.
    const Case cases[] = {
        {"fail", "whisper.cpp s'est arrêté avec une erreur : erreur 5 | erreur 6 | erreur 7 | erreur 8 | erreur 9 | "
                 "erreur 10 | erreur 11 | erreur 12"},
        {"crash", "whisper.cpp s'est arrêté avec une erreur : "},
        // Exit code 0 without a result: the file's absence is the failure.
        {"no-json", "moi.part0000.json : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WhisperScene scene;
        scene.tool.set_mode(c.mode);
        // An earlier run's JSON is present in every case. no-json still fails, so that stale file
        // is not taken as this run's result.
        write_file_text(scene.json, "{\"transcription\": []}");
        auto json = scene.run();
        ASSERT_FALSE(json);
        std::string error = json.error();
        // Removes the temporary folder from the front of the error, so the no-json case compares
        // against a bare file name.
        std::string prefix = scene.folder.path().string() + "/";
        if (error.rfind(prefix, 0) == 0)
            error.erase(0, prefix.size());
        EXPECT_EQ(error.substr(0, c.expected_start.size()), c.expected_start) << json.error();
        if (std::string(c.mode) == "fail") {
            EXPECT_EQ(error, c.expected_start);
        }
    }
}

TEST(WhisperRun, AMissingProgramCannotStart)
{
    WhisperScene scene;
    auto json = run_whisper(scene.folder.path() / "absent", scene.args(), scene.json, scene.cancel, read_progress,
                            [](std::uint8_t) {});
    ASSERT_FALSE(json);
    // A program that cannot start gives the system's message with its error number, after a fixed
    // French prefix.
    EXPECT_EQ(json.error(), "whisper.cpp ne démarre pas : No such file or directory (os error 2)");
}

TEST(WhisperRun, ACancelKillsAHangingWhisper)
{
    WhisperScene scene;
    scene.tool.set_mode("hang");
    Clock::time_point raised_at;
    // The first progress line says whisper-cli runs: the cancel comes from there.
    auto json = run_whisper(scene.tool.path(), scene.args(), scene.json, scene.cancel, read_progress,
                            [&](std::uint8_t) {
                                scene.cancel.raise();
                                raised_at = Clock::now();
                            });
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error(), TRANSCRIPTION_CANCELLED_TEXT);
    // The hanging tool must be stopped within two seconds of the cancel, and its process must no
    // longer run once run_whisper returns the cancelled text.
    EXPECT_LT(Clock::now() - raised_at, 2s);
    EXPECT_FALSE(process_is_running(scene.tool.pid()));
}
