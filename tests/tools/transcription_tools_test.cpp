/*
 * Checks ensure_transcription_tools and the release-asset choosers against a loopback HTTPS server
 * that the fixture answers with the models, an FFmpeg release and whisper.cpp releases. An
 * installation goes in a fixed order: FFmpeg lookup and archive, whisper.cpp lookup and archive,
 * the speech model, then the voice detector, each model fetched behind a redirect; every piece
 * already present is skipped. ensure and error_of run one installation into a temporary data
 * folder and record its progress; targets lists the requests in order. The tests cover asset
 * choice, fetching only what is missing, lookup failures, two installs of the same piece at once
 * sharing a lock, an archive without its program, and programs copied from the machine.
 */
#include "tools/transcription_tools.h"

#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// GitHub API paths of the two release lookups.
const std::string FFMPEG_LOOKUP = "/repos/builder/FFmpeg-Builds/releases/tags/latest";
const std::string WHISPER_LOOKUP = "/repos/ggml-org/whisper.cpp/releases";

class TranscriptionTools : public ::testing::Test {
protected:
    TranscriptionTools()
    {
        serve_models(server, setup);
        serve_ffmpeg_release(server, "builder");
        serve_whisper_releases(server);
    }

    // Every run records its reports in the shared reports member, which tests never clear between
    // runs unless they say so.
    std::expected<TranscriptionToolPaths, std::string> ensure(SpeechModel model)
    {
        return ensure_transcription_tools(data(), model,
                                          [&](DownloadProgress p) { reports.push_back(std::move(p)); }, setup);
    }
    fs::path data() const { return temp.path() / "Vardelis"; }
    // Targets include the query string, unlike the path field used at 552.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> list;
        for (const RecordedRequest& r : server.requests())
            list.push_back(r.target);
        return list;
    }
    std::string error_of(SpeechModel model)
    {
        auto result = ensure(model);
        return result ? std::string("success") : result.error();
    }

    HttpsTestServer server;
    ToolsSetup setup = loopback_tools_setup(server);
    TempFolder temp;
    std::vector<DownloadProgress> reports;
};

} // namespace

TEST(ToolAssets, ChoosesTheLgplBuildAndTheNewestWindowsWhisper)
{
    // Assets with URL "u", size 1 and no digest: the choosers here are decided by names alone.
    auto asset = [](std::string name) { return Asset{std::move(name), "u", 1, std::nullopt}; };
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
    };
    // A non-shared LGPL zip is preferred over the shared build; gpl, n8.0, tar.xz and linux64
    // names are all refused; between two LGPL zips, 8.2 is chosen over 8.1.
    const Case cases[] = {
        {{"ffmpeg-n8.1-latest-win64-lgpl-shared-8.1.zip", "ffmpeg-n8.1-latest-win64-lgpl-8.1.zip"},
         "ffmpeg-n8.1-latest-win64-lgpl-8.1.zip"},
        {{"ffmpeg-n8.1-latest-win64-gpl-8.1.zip", "ffmpeg-n8.0-latest-win64-lgpl-8.0.zip",
          "ffmpeg-n8.1-latest-win64-lgpl-8.1.tar.xz", "ffmpeg-n8.1-latest-linux64-lgpl-8.1.zip"},
         std::nullopt},
        {{"ffmpeg-n8.1-latest-win64-lgpl-8.2.zip", "ffmpeg-n8.1-latest-win64-lgpl-8.1.zip"},
         "ffmpeg-n8.1-latest-win64-lgpl-8.2.zip"},
    };
    for (const Case& c : cases) {
        std::vector<Asset> assets;
        for (const std::string& name : c.names)
            assets.push_back(asset(name));
        auto chosen = choose_ffmpeg_asset(assets);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.chosen);
    }
    Asset second = {"whisper-bin-x64.zip", "second", 1, std::nullopt};
    Asset third = {"whisper-bin-x64.zip", "third", 1, std::nullopt};
    // The first release has only a blas build, so the search moves on and picks the second
    // release's x64 zip over the third release's.
    std::vector<ToolsRelease> releases{{{asset("whisper-blas-bin-x64.zip")}},
                                       {{asset("whisper-bin-Win32.zip"), second}},
                                       {{third}}};
    EXPECT_EQ(choose_whisper_asset(releases), second);
    // With only the blas release left, there is no choice.
    releases.erase(releases.begin() + 1, releases.end());
    EXPECT_FALSE(choose_whisper_asset(releases));
}

TEST_F(TranscriptionTools, InstallsEverythingInOrderThenFetchesNothing)
{
    auto paths = ensure(SpeechModel::Precis);
    ASSERT_TRUE(paths) << paths.error();
    // The returned paths are the ones transcription_tool_paths computes for the same folder and
    // model.
    EXPECT_EQ(*paths, *transcription_tool_paths(data(), SpeechModel::Precis));
    EXPECT_EQ(read_file_text(paths->speech_model), model_stand_in("ggml-large-v3-turbo-q5_0.bin"));
    // Eight requests in the order of installation; each model costs its own path and then its
    // redirect target.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             FFMPEG_LOOKUP, "/dl/ffmpeg.zip", WHISPER_LOOKUP + "?per_page=10", "/dl/whisper.zip",
                             "/modeller/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin",
                             "/cdn/modeller/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin",
                             "/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin",
                             "/cdn/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin"}));
    auto requests = server.requests();
    // Lookups ask for GitHub's JSON media type, while downloads accept anything.
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[2].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[1].header("Accept"), "*/*");
    // Every request, lookup or download, carries the same User-Agent.
    for (const RecordedRequest& r : requests)
        EXPECT_EQ(r.header("User-Agent"), "Morvela/0.8.1") << r.target;

    std::vector<std::string> labels;
    for (const DownloadProgress& p : reports) {
        if (labels.empty() || labels.back() != p.label)
            labels.push_back(p.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"FFmpeg (extraction des pistes audio)",
                                                "whisper.cpp (reconnaissance vocale)",
                                                "Modèle de reconnaissance vocale", "Détecteur de voix"}));
    std::vector<std::string> left;
    // Every path left under the data folder, relative and with forward slashes; the list shows
    // that no staging folder, archive, partial file or lock remains.
    for (const auto& entry : fs::recursive_directory_iterator(data()))
        left.push_back(fs::relative(entry.path(), data()).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"modeles", "modeles/ggml-large-v3-turbo-q5_0.bin",
                                              "modeles/ggml-silero-v5.1.2.bin", "outils", "outils/ffmpeg",
                                              "outils/ffmpeg/LICENSE.txt", "outils/ffmpeg/bin", "outils/ffmpeg/bin/" + program_file_name("ffmpeg"),
                                              "outils/ffmpeg/bin/" + program_file_name("ffprobe"), "outils/whisper",
                                              "outils/whisper/" + program_file_name("whisper-cli")}));

    // A second identical run sends nothing.
    const size_t before = server.requests().size();
    EXPECT_TRUE(ensure(SpeechModel::Precis));
    EXPECT_EQ(server.requests().size(), before);

    // "rapide" fetches the small model only; the large one stays.
    EXPECT_TRUE(ensure(SpeechModel::Rapide));
    // Two requests only: the small model and its redirect target, since the voice detector is
    // already present.
    EXPECT_EQ(server.requests().size(), before + 2);
    EXPECT_EQ(server.requests()[before].path, "/modeller/whisper.cpp/resolve/main/ggml-small-q5_1.bin");
    EXPECT_TRUE(fs::exists(data() / "modeles" / "ggml-large-v3-turbo-q5_0.bin"));
}

TEST_F(TranscriptionTools, OnlyWhatIsMissingIsFetched)
{
    // FFmpeg, the small model and the voice detector are already present, so only whisper.cpp is
    // looked up and fetched.
    fs::create_directories(ffmpeg_path(data() / "outils").parent_path());
    write_file_text(ffmpeg_path(data() / "outils"), "present");
    fs::create_directories(data() / "modeles");
    for (auto name : {"ggml-small-q5_1.bin", "ggml-silero-v5.1.2.bin"})
        write_file_text(data() / "modeles" / name, "present");

    EXPECT_EQ(error_of(SpeechModel::Rapide), "success");
    EXPECT_EQ(targets(), (std::vector<std::string>{WHISPER_LOOKUP + "?per_page=10", "/dl/whisper.zip"}));
}

TEST_F(TranscriptionTools, LookupFailuresEndTheInstallation)
{
    struct Case {
        std::string path;
        TestResponse response;
        std::string text;
    };
    // Cases: a 403; assets not an array; no JSON; a body one byte over 10 MiB; a body shorter than
    // its announced 4000 bytes; a stall after 5 bytes longer than the 2 s the text names; releases
    // with no usable FFmpeg or whisper.cpp; an object where a list is expected.
    const Case cases[] = {
        {FFMPEG_LOOKUP, {.status = 403}, "Limite de requêtes GitHub atteinte : réessayez dans une heure."},
        {FFMPEG_LOOKUP, {.body = "{\"assets\": 3}"}, "Réponse inattendue de GitHub : "},
        {FFMPEG_LOOKUP, {.body = "not json"}, "Réponse inattendue de GitHub : "},
        {FFMPEG_LOOKUP, {.body = std::string(10 * 1024 * 1024 + 1, ' ')},
         "Réponse inattendue de GitHub : réponse de plus de 10485760 octets"},
        {FFMPEG_LOOKUP, {.body = "{\"assets\": [", .announced_length = 4000},
         "Réponse inattendue de GitHub : connexion interrompue ("},
        {WHISPER_LOOKUP, {.body = "[{\"assets\": [", .stall_after_bytes = 5, .stall = std::chrono::seconds(10)},
         "Réponse inattendue de GitHub : le serveur ne répond pas à temps (rien reçu pendant 2 s)"},
        {FFMPEG_LOOKUP, {.body = R"({"assets":[{"name":"ffmpeg-n8.1-latest-win64-lgpl-shared-8.1.zip",
            "browser_download_url":"https://127.0.0.1:1/x","size":1}]})"},
         "Aucun FFmpeg LGPL compatible n'est publié pour le moment."},
        {WHISPER_LOOKUP, {.body = R"([{"assets":[]},{"assets":[{"name":"whisper-bin-Win32.zip",
            "browser_download_url":"https://127.0.0.1:1/x","size":1}]}])"},
         "Aucune version de whisper.cpp pour Windows n'est publiée pour le moment."},
        {WHISPER_LOOKUP, {.body = "{}"}, "Réponse inattendue de GitHub : "},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so nothing installed by the previous case skips its lookup.
        TempFolder fresh;
        server.answer(c.path, c.response);
        auto result = ensure_transcription_tools(fresh.path(), SpeechModel::Rapide, [](DownloadProgress) {}, setup);
        ASSERT_FALSE(result) << c.path;
        EXPECT_TRUE(result.error().starts_with(c.text)) << result.error();
        // A failed FFmpeg lookup leaves no ffmpeg folder behind; whisper.cpp cases come after
        // FFmpeg was installed.
        if (c.path == FFMPEG_LOOKUP) {
            EXPECT_FALSE(fs::exists(fresh.path() / "outils" / "ffmpeg")) << c.text;
        }
        // The default answers are restored so the next case fails only on its own path.
        serve_ffmpeg_release(server, "builder");
        serve_whisper_releases(server);
    }
}

// Two windows that need the same piece at once: the second waits for the
// first, showing what it waits for, and then finds the piece installed. The
// first's download stands still half-way until the second is seen waiting.
TEST_F(TranscriptionTools, ASecondInstallOfAPieceWaitsForTheFirstAndFetchesNothing)
{
    setup.stall_limit = std::chrono::seconds(60); // the pause is the test's, not a stall
    const std::string model_path = "/cdn/modeller/whisper.cpp/resolve/main/ggml-small-q5_1.bin";
    const std::string model = model_stand_in("ggml-small-q5_1.bin");
    // The model comes in 1000-byte pieces and stops after 2000 bytes until resume is called.
    server.answer(model_path, {.body = model, .piece_bytes = 1000, .pause_after_bytes = 2000});
    // The padding makes the archive big enough to send in 50-byte pieces and stop half-way.
    const std::string whisper_cli = "#!/bin/sh\necho whisper\n" + std::string(4000, '#');
    const std::string archive = zip_bytes({{"Release/" + program_file_name("whisper-cli"), whisper_cli}});
    const std::string archive_path = "/dl/paused-whisper.zip";
    server.answer(archive_path, {.body = archive, .piece_bytes = 50, .pause_after_bytes = archive.size() / 2});
    // The lookup points at the pausing archive with its real size and digest, so the download is
    // accepted once it ends.
    server.answer(WHISPER_LOOKUP, {.body = R"([{"assets":[{"name":"whisper-bin-x64.zip","browser_download_url":")" +
                                           server.url(archive_path) + R"(","size":)" +
                                           std::to_string(archive.size()) + R"(,"digest":"sha256:)" +
                                           sha256_hex_of(archive) + R"("}]}])"});

    struct Case {
        std::string piece;        // the one absent piece, as a path under the data folder
        std::string download;     // what its installation fetches
        std::string content;      // what it holds once installed
        DownloadProgress waiting; // what the second installation shows while it waits
    };
    const std::string whisper_piece = "outils/whisper/" + program_file_name("whisper-cli");
    // While waiting, the second install shows done 0; its total is the model's size, or 9,000,000
    // for whisper.cpp.
    const Case cases[] = {
        {"modeles/ggml-small-q5_1.bin", model_path, model, {"Modèle de reconnaissance vocale", 0, model.size()}},
        {whisper_piece, archive_path, whisper_cli, {"whisper.cpp (reconnaissance vocale)", 0, 9'000'000}},
    };
    // The four pieces of a "rapide" installation.
    const std::vector<std::string> pieces = {"outils/ffmpeg/bin/" + program_file_name("ffmpeg"), whisper_piece,
                                             "modeles/ggml-small-q5_1.bin", "modeles/ggml-silero-v5.1.2.bin"};
    for (const Case& c : cases) {
        TempFolder fresh;
        const fs::path data = fresh.path() / "data";
        // Every piece but the case's is written as "present", so the only fetch is the missing
        // one.
        for (const std::string& piece : pieces) {
            if (piece == c.piece)
                continue;
            fs::create_directories((data / piece).parent_path());
            write_file_text(data / piece, "present");
        }
        // Counts carry over from earlier cases on the shared server, hence the baseline.
        const size_t fetched_before = server.count(c.download);

        using Outcome = std::expected<TranscriptionToolPaths, std::string>;
        // Sentinel errors show which thread never ran.
        Outcome first = std::unexpected(std::string("not run"));
        Outcome second = std::unexpected(std::string("not run"));
        std::vector<DownloadProgress> first_reports, second_reports;
        // Fulfilled by the second install's first report, which is its waiting report.
        std::promise<void> second_waits;
        // Declared before ResumeAtExit so that, destroyed in reverse order, the server resumes
        // before the jthreads' destructors join them.
        std::jthread first_install, second_install;
        // However the test ends, the paused answer goes on before the installs are joined.
        struct ResumeAtExit {
            HttpsTestServer& server;
            ~ResumeAtExit() { server.resume(); }
        } resume_at_exit{server};

        first_install = std::jthread([&] {
            first = ensure_transcription_tools(
                data, SpeechModel::Rapide, [&](DownloadProgress p) { first_reports.push_back(std::move(p)); }, setup);
        });
        // The first download is now stopped half-way, with the piece's lock held.
        ASSERT_TRUE(server.wait_for_pause()) << c.piece;
        second_install = std::jthread([&] {
            second = ensure_transcription_tools(
                data, SpeechModel::Rapide,
                [&](DownloadProgress p) {
                    // Only the first report sets the promise; a second set_value would throw.
                    if (second_reports.empty())
                        second_waits.set_value();
                    second_reports.push_back(std::move(p));
                },
                setup);
        });
        // The second install has reported that it waits, within 30 s.
        ASSERT_EQ(second_waits.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << c.piece;
        // So far the piece was fetched once, by the first install.
        EXPECT_EQ(server.count(c.download), fetched_before + 1) << c.piece;

        // The first install finishes and releases the lock; the second then finds the piece
        // installed.
        server.resume();
        first_install.join();
        second_install.join();
        ASSERT_TRUE(first) << first.error();
        ASSERT_TRUE(second) << second.error();
        // Still one fetch: the second install fetched nothing.
        EXPECT_EQ(server.count(c.download), fetched_before + 1) << c.piece;
        // The second install's only report is its waiting report.
        EXPECT_EQ(second_reports, std::vector<DownloadProgress>{c.waiting});
        EXPECT_EQ(first_reports.back().label, c.waiting.label);
        EXPECT_EQ(read_file_text(data / c.piece), c.content);

        // No working file is left: no partial file, archive, staging folder or lock.
        std::vector<std::string> left;
        // Regular files only, so the remaining list must equal the four pieces exactly.
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            if (entry.is_regular_file())
                left.push_back(fs::relative(entry.path(), data).generic_string());
        }
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = pieces;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << c.piece;
    }
}

TEST_F(TranscriptionTools, AnArchiveWithoutTheProgramStaysButFailsTheFinalCheck)
{
    // The archive holds no ffmpeg program, only a readme under its top folder.
    std::string archive = zip_bytes({{"ffmpeg-n8.1-latest-win64-lgpl-8.1/doc/readme.txt", "no program"}});
    Asset asset = served_asset(server, "/dl/empty.zip", "ffmpeg-n8.1-latest-win64-lgpl-8.1.zip", archive);
    // The FFmpeg lookup answers with this single asset, digest included.
    server.answer(FFMPEG_LOOKUP, {.body = R"({"assets":[{"name":")" + asset.name + R"(","browser_download_url":")" +
                                          asset.browser_download_url + R"(","size":)" + std::to_string(asset.size) +
                                          R"(,"digest":")" + *asset.digest + R"("}]})"});
    EXPECT_EQ(error_of(SpeechModel::Precis), "Outils de transcription incomplets après téléchargement.");
    // The extracted folder stays, with the top folder dropped, although the final check failed.
    EXPECT_TRUE(fs::exists(data() / "outils" / "ffmpeg" / "doc" / "readme.txt"));
}

TEST_F(TranscriptionTools, OnLinuxTheProgramsComeFromTheMachine)
{
    const fs::path machine = temp.path() / "machine";
    // Only ffmpeg and ffprobe exist on the machine; the build folder is empty.
    fs::create_directories(machine / "bin");
    fs::create_directories(machine / "build");
    for (auto name : {"ffmpeg", "ffprobe"})
        write_file_text(machine / "bin" / name, std::string("#!/bin/sh\necho ") + name + "\n");
    setup.source = ToolSource::LocalPrograms;
    setup.local = LocalToolPrograms{machine / "bin", machine / "build"};

    // whisper-cli is missing, and the message points to the build script.
    std::string missing = error_of(SpeechModel::Rapide);
    EXPECT_NE(missing.find("whisper-cli n'est pas encore construit"), std::string::npos) << missing;
    EXPECT_NE(missing.find("scripts/build-tools"), std::string::npos) << missing;
    EXPECT_TRUE(fs::exists(data() / "outils" / "ffmpeg" / "bin" / "ffprobe")); // FFmpeg stays installed

    // Once whisper-cli is built, the run succeeds.
    write_file_text(machine / "build" / "whisper-cli", "#!/bin/sh\necho whisper\n");
    EXPECT_EQ(error_of(SpeechModel::Rapide), "success");
    // With LocalPrograms no GitHub lookup is made; only the two models are fetched.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/modeller/whisper.cpp/resolve/main/ggml-small-q5_1.bin",
                             "/cdn/modeller/whisper.cpp/resolve/main/ggml-small-q5_1.bin",
                             "/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin",
                             "/cdn/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin"}));
    // reports was not cleared, so its first entry is the first run's FFmpeg copy.
    EXPECT_EQ(reports.front().label, "FFmpeg (extraction des pistes audio)");

    TempFolder other;
    // Both local folders are empty, so FFmpeg itself is not found.
    setup.local = LocalToolPrograms{other.path(), other.path()};
    auto no_ffmpeg = ensure_transcription_tools(other.path() / "data", SpeechModel::Rapide, [](DownloadProgress) {}, setup);
    ASSERT_FALSE(no_ffmpeg);
    EXPECT_TRUE(no_ffmpeg.error().starts_with("FFmpeg est introuvable sur cet ordinateur")) << no_ffmpeg.error();
}
