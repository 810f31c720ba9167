#include "support/fake_tools.h"

#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <cstdlib>
#include <sstream>

namespace fs = std::filesystem;

FakeTool::FakeTool(const fs::path& folder, const std::string& name) : path_(folder / name)
{
    fs::create_symlink(MORVELA_FAKE_TOOLS, path_);
}

void FakeTool::set_mode(const std::string& mode) const
{
    write_file_text(path_.string() + ".mode", mode);
}

void FakeTool::set_answer(const std::string& answer) const
{
    write_file_text(path_.string() + ".answer", answer);
}

bool FakeTool::has_run() const
{
    return fs::exists(path_.string() + ".log");
}

std::vector<std::string> FakeTool::log_values(const std::string& key) const
{
    std::istringstream log(read_file_text(path_.string() + ".log"));
    std::vector<std::string> values;
    std::string line;
    // Only lines that begin with "key=" count: for key "arg", the line "arg=-f" gives "-f", and
    // "args=x" is skipped.
    while (std::getline(log, line))
        if (line.rfind(key + "=", 0) == 0)
            values.push_back(line.substr(key.size() + 1));
    return values;
}

std::vector<std::string> FakeTool::args() const
{
    return log_values("arg");
}

std::string FakeTool::stdin_target() const
{
    auto values = log_values("stdin");
    return values.empty() ? "" : values.front();
}

int FakeTool::nice() const
{
    auto values = log_values("nice");
    // With no logged run this returns -100, below any priority that getpriority reports.
    return values.empty() ? -100 : std::atoi(values.front().c_str());
}

ProcessId FakeTool::pid() const
{
    auto values = log_values("pid");
    return values.empty() ? 0 : static_cast<ProcessId>(std::atol(values.front().c_str()));
}

std::string FakeTool::prompt() const
{
    return read_file_text(path_.string() + ".prompt");
}

namespace {

// Creates the folder and its parents, then returns it, so the constructor's member initializers
// can place a FakeTool inside it.
fs::path made(const fs::path& folder)
{
    fs::create_directories(folder);
    return folder;
}

} // namespace

StandInTranscriptionTools::StandInTranscriptionTools(const fs::path& data_folder)
    : ffmpeg(made(ffmpeg_path(data_folder / TOOLS_FOLDER).parent_path()), "ffmpeg"),
      whisper(made(whisper_cli_path(data_folder / TOOLS_FOLDER).parent_path()), "whisper-cli")
{
    const fs::path models = made(data_folder / MODELS_FOLDER);
    // Each listed speech model gets a placeholder file, so its presence on disk can be checked.
    for (const Choice<SpeechModel>& model : SPEECH_MODEL_CHOICES)
        write_file_text(models / speech_model_file(model.value), "modèle");
    write_file_text(models / VOICE_DETECTOR_FILE, "modèle");
}

namespace {

fs::path peers_folder()
{
    // An empty MORVELA_PEERS_DIR counts as unset; after that comes HOME, then /root.
    if (const char* folder = std::getenv("MORVELA_PEERS_DIR"); folder && *folder)
        return folder;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/root") / ".cache" / "morvela" / "peers";
}

} // namespace

std::optional<Peers> find_peers()
{
    const fs::path folder = peers_folder();
    Peers peers{folder / "bin" / "whisper-cli",        folder / "bin" / "llama-completion",
                folder / "models" / "tiny-whisper.bin", folder / "models" / "vad-speech.bin",
                folder / "models" / "tiny-qwen3-eos.gguf", folder / "audio" / "speech.wav"};
    // Returns nothing as soon as one of the six paths is not a regular file, whether it is missing
    // or is a folder.
    for (const fs::path& file : {peers.whisper_cli, peers.llama_completion, peers.whisper_model, peers.vad_speech,
                                 peers.llama_model_eos, peers.speech_wav})
        if (!fs::is_regular_file(file))
            return std::nullopt;
    return peers;
}

std::string peers_missing_text()
{
    return "whisper-cli and llama-completion with tiny models are missing from " + peers_folder().string() +
           ": build them with build-peers.sh into that folder (or set MORVELA_PEERS_DIR)";
}

void prepare_peer_runs(ScopedEnv& env)
{
    env.set("OMP_WAIT_POLICY", "PASSIVE");
}

void PeerRuns::SetUp()
{
    std::optional<Peers> found = find_peers();
    // GTEST_SKIP returns from SetUp, so peers and env stay untouched.
    if (!found)
        GTEST_SKIP() << peers_missing_text();
    peers = std::move(*found);
    prepare_peer_runs(env);
}
