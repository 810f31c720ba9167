// run_whisper against the real whisper-cli with a tiny random model: its
// text is nonsense, but its command line, progress lines and JSON file are
// the real ones.
#include "analysis/whisper/whisper_run.h"

#include "support/fake_tools.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Finds the first "progress =" and parses from the 10 characters after it. atoi skips the space
// and stops at the %, so "progress = 25%" gives 25. Lines without the marker give nullopt and
// report nothing.
std::optional<std::uint8_t> read_progress(std::string_view line)
{
    std::size_t at = line.find("progress =");
    if (at == std::string_view::npos)
        return std::nullopt;
    return static_cast<std::uint8_t>(std::atoi(std::string(line.substr(at + 10)).c_str()));
}

// Builds a whisper-cli command line on the peer fixture's real model and voice-detection files:
// French, one thread, --vad, no carried context, progress printing (-pp), JSON output (-oj) under
// the -of prefix, and a prompt of names.
std::vector<std::string> whisper_args(const Peers& peers, const fs::path& prefix, const fs::path& wav)
{
    return {"-m",  peers.whisper_model.string(), "-l",  "fr", "-t", "1", "--vad", "--vad-model",
            peers.vad_speech.string(), "--max-context", "0", "-pp", "-oj", "-of", prefix.string(),
            "--prompt", "Jeanne, Marc", "-f", wav.string()};
}

} // namespace

using RealWhisperRun = PeerRuns;

TEST_F(RealWhisperRun, GivesTheJsonAndProgressOfTheRealProgram)
{
    TempFolder folder;
    // The folder name holds a space, so the prefix path must reach whisper-cli as a single
    // argument.
    const fs::path work = folder.path() / "cours test.analyse";
    fs::create_directories(work);
    const fs::path prefix = work / "moi.part0000";
    std::vector<std::uint8_t> percents;
    CancelFlag cancel;
    // The JSON path passed is the -of prefix plus .json, the name whisper-cli writes its result
    // to.
    auto json = run_whisper(peers.whisper_cli, whisper_args(peers, prefix, peers.speech_wav),
                            prefix.string() + ".json", cancel, read_progress,
                            [&](std::uint8_t percent) { percents.push_back(percent); });
    ASSERT_TRUE(json) << json.error();
    EXPECT_NE(json->find("\"transcription\": ["), std::string::npos) << *json;
    EXPECT_NE(json->find("\"offsets\": {"), std::string::npos) << *json;
    // Progress lines from the real program must reach the callback, and the last one reported must
    // be 100.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(RealWhisperRun, AnExitWithoutResultIsAFailure)
{
    TempFolder folder;
    const fs::path prefix = folder.path() / "moi.part0000";
    CancelFlag cancel;
    // Audio that is not a WAV: whisper-cli says so and exits 0 without writing its JSON.
    const fs::path wav = folder.path() / "moi.part.wav";
    write_file_text(wav, "RIFF0000WAVEpas du son");
    auto json = run_whisper(peers.whisper_cli, whisper_args(peers, prefix, wav), prefix.string() + ".json", cancel,
                            read_progress, [](std::uint8_t) {});
    ASSERT_FALSE(json);
    // rfind at position 0 acts as a starts-with test: the error must begin with the missing JSON
    // path followed by " : ".
    EXPECT_EQ(json.error().rfind(prefix.string() + ".json : ", 0), 0u) << json.error();
}
