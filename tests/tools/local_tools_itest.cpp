// The Linux copies of the tools, end to end: Debian's ffmpeg and ffprobe and
// the local build of whisper-cli and llama-completion (scripts/build-tools)
// installed into a fresh data folder, the models served by the loopback
// server, then every installed program run.
#include "files/file_presence.h"
#include "platform/process.h"
#include "platform/tool_programs.h"
#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/tool_fixtures.h"
#include "tools/local_tool_texts.h"
#include "tools/summary_engine.h"
#include "tools/transcription_tools.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs a program with both outputs discarded and returns its exit code, so only success or failure
// is checked.
int run(const fs::path& program, const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    auto child = spawn_process(program, args, options);
    // A process that cannot be started gives -1, which fails the comparison with 0 instead of
    // dereferencing an empty result.
    if (!child)
        return -1;
    return child->wait();
}

} // namespace

// Runs only where the machine's build exists; the asserts at the start stop it with the build
// instructions otherwise.
TEST(LocalTools, TheMachinesProgramsAreInstalledOnceAndRun)
{
    auto local = local_tool_programs();
    ASSERT_TRUE(local);
    // Both built programs must already be regular files in build_dir; missing_local_build_text
    // gives the message that explains how to build them.
    for (auto name : {"whisper-cli", "llama-completion"})
        ASSERT_TRUE(is_existing_regular_file(local->build_dir / name)) << missing_local_build_text(name);

    HttpsTestServer server;
    ToolsSetup setup = loopback_tools_setup(server);
    // With LocalPrograms the programs are copied from the machine rather than downloaded; only the
    // models still come from the loopback server that serve_models configured.
    setup.source = ToolSource::LocalPrograms;
    setup.local = local;
    serve_models(server, setup);
    TempFolder temp;
    const fs::path data = temp.path() / "Vardelis";
    std::vector<DownloadProgress> reports;
    // Every progress report is kept in arrival order, so the label sequence below shows the order
    // of installation.
    auto sink = [&](DownloadProgress p) { reports.push_back(std::move(p)); };

    auto tools = ensure_transcription_tools(data, SpeechModel::Precis, sink, setup);
    ASSERT_TRUE(tools) << tools.error();
    auto engine = ensure_summary_engine(data, sink, setup);
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ(tools->ffmpeg_exe, data / "outils" / "ffmpeg" / "bin" / "ffmpeg");
    EXPECT_EQ(tools->whisper_exe, data / "outils" / "whisper" / "whisper-cli");
    EXPECT_EQ(engine->engine_exe, data / "outils" / "llm" / "llama-completion");
    // Six requests: each of the three models costs two, its own path and the redirect target; the
    // programs cost none because they come from the machine.
    EXPECT_EQ(server.requests().size(), 6u); // three models, each behind a redirect

    std::vector<std::string> labels;
    // Consecutive reports with the same label collapse into one entry, so a piece reported in many
    // chunks appears once.
    for (const DownloadProgress& p : reports) {
        if (labels.empty() || labels.back() != p.label)
            labels.push_back(p.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "FFmpeg (extraction des pistes audio)", "whisper.cpp (reconnaissance vocale)",
                          "Modèle de reconnaissance vocale", "Détecteur de voix", "Moteur d'IA locale (llama.cpp)",
                          "Modèle de langage (Qwen3-4B)"}));

    // A second call finds everything present and fetches nothing.
    reports.clear();
    // The second round must reuse what is installed: no new request and no progress report at all.
    EXPECT_TRUE(ensure_transcription_tools(data, SpeechModel::Precis, sink, setup));
    EXPECT_TRUE(ensure_summary_engine(data, sink, setup));
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_TRUE(reports.empty());

    // Each installed copy is started with a harmless flag; exit code 0 shows it is executable and
    // finds what it needs to start.
    EXPECT_EQ(run(tools->ffmpeg_exe, {"-version"}), 0);
    EXPECT_EQ(run(data / "outils" / "ffmpeg" / "bin" / "ffprobe", {"-version"}), 0);
    EXPECT_EQ(run(tools->whisper_exe, {"--help"}), 0);
    EXPECT_EQ(run(engine->engine_exe, {"--help"}), 0);
}
