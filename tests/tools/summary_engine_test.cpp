/*
 * Checks that ensure_summary_engine installs the pinned llama-completion archive and then the
 * language model into a fresh data folder, against a loopback HTTPS server. The fixture serves the
 * models and a small archive behind a redirect and pins that archive's exact size and digest into
 * the setup, so the digest check passes unless a test changes the pin. error_of runs one
 * installation, records its progress reports and returns either "success" or the error text. The
 * tests cover a single install that a second run repeats without requests, a model whose digest
 * does not match, and an archive or local build without the program.
 */
#include "tools/summary_engine.h"

#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The pinned archive's path on the server; tests count requests to it.
const std::string LLAMA_PATH = "/ggml-org/llama.cpp/releases/download/b12167/llama-b12167-bin-win-cpu-x64.zip";
const std::string MODEL_PATH = "/Qwen/Qwen3-4B-GGUF/resolve/main/Qwen3-4B-Q4_K_M.gguf";

class SummaryEngine : public ::testing::Test {
protected:
    // Models are served first, then the archive; its PinnedFile is computed from the exact bytes
    // served, so any other archive must be pinned again as the test at 232 does.
    SummaryEngine()
    {
        serve_models(server, setup);
        // The pinned archive's files lie at its root; GitHub answers with a redirect.
        std::string archive = zip_bytes({{program_file_name("llama-completion"), "#!/bin/sh\n"}, {"ggml.dll", "lib"}});
        server.answer(LLAMA_PATH, redirect_to(server.url("/cdn/llama.zip")));
        server.answer("/cdn/llama.zip", {.body = archive});
        setup.addresses.llama_archive = PinnedFile{archive.size(), sha256_hex_of(archive)};
    }

    // Collapses the result to one string so a test compares success and failure with a single
    // EXPECT_EQ.
    std::string error_of()
    {
        auto result = ensure_summary_engine(data(), [&](DownloadProgress p) { reports.push_back(std::move(p)); },
                                            setup);
        return result ? std::string("success") : result.error();
    }
    // The data folder does not exist beforehand; installation has to create it.
    fs::path data() const { return temp.path() / "Vardelis"; }

    HttpsTestServer server;
    // Initialised from server, which must therefore stay declared above it, since members are
    // built in declaration order.
    ToolsSetup setup = loopback_tools_setup(server);
    TempFolder temp;
    std::vector<DownloadProgress> reports;
};

} // namespace

TEST_F(SummaryEngine, InstallsThePinnedBuildAndTheModelOnce)
{
    EXPECT_EQ(error_of(), "success");
    EXPECT_EQ(server.count(LLAMA_PATH), 1u);
    EXPECT_EQ(server.count(MODEL_PATH), 1u);
    EXPECT_EQ(read_file_text(data() / "outils" / "llm" / "ggml.dll"), "lib");
    EXPECT_EQ(reports.front().label, "Moteur d'IA locale (llama.cpp)");
    // The last report is the model's completion: done and total both equal the pinned model size.
    EXPECT_EQ(reports.back(), (DownloadProgress{"Modèle de langage (Qwen3-4B)", setup.addresses.language_model.size,
                                                setup.addresses.language_model.size}));
    // A second run must find both pieces present and send no request.
    const size_t before = server.requests().size();
    EXPECT_EQ(error_of(), "success");
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(SummaryEngine, AModelThatDoesNotMatchKeepsTheEngine)
{
    // 64 'a' characters never equal the served model's digest, so only the model download is
    // refused, after the engine is installed.
    setup.addresses.language_model.sha256 = std::string(64, 'a');
    EXPECT_EQ(error_of(), "Le fichier reçu ne correspond pas à l'empreinte publiée : téléchargement refusé.");
    // The engine installed before the refused model stays, and neither a partial file nor anything
    // else is left in the models folder.
    EXPECT_TRUE(fs::exists(llama_completion_path(data() / "outils")));
    EXPECT_FALSE(fs::exists(data() / "modeles" / "Qwen3-4B-Q4_K.part"));
    EXPECT_TRUE(fs::is_empty(data() / "modeles"));
}

TEST_F(SummaryEngine, AnArchiveWithoutTheProgramFailsTheFinalCheck)
{
    // The archive is pinned again with its own digest, so download and extraction succeed and only
    // the final check finds no llama-completion.
    std::string archive = zip_bytes({{"README.md", "nothing to run"}});
    server.answer("/cdn/llama.zip", {.body = archive});
    setup.addresses.llama_archive = PinnedFile{archive.size(), sha256_hex_of(archive)};
    EXPECT_EQ(error_of(), "IA de résumé incomplète après téléchargement.");

    setup.source = ToolSource::LocalPrograms;
    // Both local folders are the empty temp folder, so no llama-completion is found and the
    // message explains it is not built yet.
    setup.local = LocalToolPrograms{temp.path(), temp.path()};
    std::string missing = error_of();
    EXPECT_TRUE(missing.starts_with("llama-completion n'est pas encore construit sur cet ordinateur")) << missing;
}
