// The stand-in whisper-cli, llama-completion and ffmpeg (fake_tools_main.cpp), and
// the real ones built with tiny models by the peers script.
#pragma once

#include "platform/process.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A stand-in linked as `folder/name`; name is "whisper-cli", "llama-completion" or "ffmpeg".
class FakeTool {
public:
    FakeTool(const std::filesystem::path& folder, const std::string& name);

    const std::filesystem::path& path() const { return path_; }
    void set_mode(const std::string& mode) const;
    void set_answer(const std::string& answer) const;

    // What the last run recorded at its start; empty before any run.
    bool has_run() const;
    std::vector<std::string> args() const;
    std::string stdin_target() const;
    int nice() const;
    ProcessId pid() const;
    // The prompt file's bytes as the last llama-completion run read them.
    std::string prompt() const;

private:
    std::vector<std::string> log_values(const std::string& key) const;

    std::filesystem::path path_;
};

// A data folder's transcription tools as stand-ins: FFmpeg and whisper-cli
// where the catalogue looks for them, and the three model files, so that a
// transcription finds everything installed and downloads nothing. Their
// modes choose how the run goes (the "transcribe" or "hang-slides" FFmpeg
// for a whole run).
struct StandInTranscriptionTools {
    explicit StandInTranscriptionTools(const std::filesystem::path& data_folder);

    FakeTool ffmpeg;
    FakeTool whisper;
};

// The real programs and tiny models from build-peers.sh, in the folder named
// by MORVELA_PEERS_DIR, else ~/.cache/morvela/peers.
struct Peers {
    std::filesystem::path whisper_cli;
    std::filesystem::path llama_completion;
    std::filesystem::path whisper_model;
    std::filesystem::path vad_speech;
    std::filesystem::path llama_model_eos;
    std::filesystem::path speech_wav;
};

// The peers when every file is there; nothing otherwise.
std::optional<Peers> find_peers();
// Why a test that needs them is skipped.
std::string peers_missing_text();

// Sets, for as long as `env` lives, what runs of the peers need: OpenMP's
// busy waiting would make a loaded test machine crawl.
void prepare_peer_runs(ScopedEnv& env);

// The fixture of every test that runs the real whisper-cli or
// llama-completion: skipped, saying why, when the peers are missing; else
// `peers` is set and their runs are prepared for the test's length.
//
//     using RealWhisperRun = PeerRuns;
//     TEST_F(RealWhisperRun, ...) { run_whisper(peers.whisper_cli, ...); }
class PeerRuns : public ::testing::Test {
protected:
    void SetUp() override;

    Peers peers;
    ScopedEnv env;
};
