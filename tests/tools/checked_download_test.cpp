/*
 * Tests downloads that are checked against an expected size and SHA-256 digest: check_download on
 * its own, the naming of the partial file, and download_file end to end against a local HTTPS test
 * server. The fixture builds client settings with no overall limit and a one-second stall limit.
 * Downloads go to a fixed destination whose partial file sits beside it. Each refused download
 * must leave no partial file and keep the earlier destination, while a success leaves the body at
 * the destination, removes the partial file and reports progress per mebibyte.
 */
#include "tools/checked_download.h"

#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The refusal text for a digest mismatch, compared whole in several tests.
const std::string MISMATCH = "Le fichier reçu ne correspond pas à l'empreinte publiée : téléchargement refusé.";

std::string outcome(const std::expected<void, std::string>& result)
{
    return result ? std::string("success") : result.error();
}

class CheckedDownload : public ::testing::Test {
protected:
    HttpClientSettings client() const
    {
        // The one-second stall limit keeps the stall cases short, and it is why their messages
        // read "1 s".
        HttpClientSettings settings = tools_http_agent(OverallLimit::None, server.addresses());
        settings.stall_limit = 1s;
        return settings;
    }
    fs::path destination() const { return temp.path() / "modeles" / "model.bin"; }
    fs::path partial() const { return temp.path() / "modeles" / "model.part"; }

    std::expected<void, std::string> fetch(const std::string& path, uint64_t size, const std::string& digest,
                                           DownloadProgressCallback progress = nullptr)
    {
        return download_file(client(), server.url(path), destination(), size, digest, progress);
    }

    HttpsTestServer server;
    TempFolder temp;
};

} // namespace

TEST(CheckDownload, SizeThenDigest)
{
    Sha256 hash;
    hash.update("abc");
    const Sha256Digest digest = hash.finish();
    const std::string hex = sha256_hex(digest);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The arguments are bytes received, computed digest, expected size and expected hex digest.
    EXPECT_TRUE(check_download(3, digest, 3, hex));
    // The hex comparison ignores letter case.
    EXPECT_TRUE(check_download(3, digest, 3, upper));
    EXPECT_TRUE(check_download(3, digest, 0, hex)); // size unknown: the digest decides
    // Size is checked first: the digest matches here, yet 1000 of 2000 bytes gives the
    // incomplete-download text.
    EXPECT_EQ(check_download(1000, digest, 2000, hex).error(), "Téléchargement incomplet : 1000 octets reçus sur 2000.");
    EXPECT_EQ(check_download(3, digest, 0, std::string(64, '0')).error(), MISMATCH);
    // A 63-character hex string is refused as a plain mismatch, not as a malformed value.
    EXPECT_EQ(check_download(3, digest, 3, hex.substr(1)).error(), MISMATCH);
}

TEST(CheckDownload, ThePartialFileReplacesTheLastExtension)
{
    // Only the last extension is replaced: "ffmpeg.download.zip" becomes "ffmpeg.download.part",
    // and a name with no extension gets ".part" appended.
    EXPECT_EQ(partial_file_path("/o/ffmpeg.download.zip"), fs::path("/o/ffmpeg.download.part"));
    EXPECT_EQ(partial_file_path("/m/ggml-silero-v5.1.2.bin"), fs::path("/m/ggml-silero-v5.1.2.part"));
    EXPECT_EQ(partial_file_path("/m/model"), fs::path("/m/model.part"));
}

TEST_F(CheckedDownload, StreamsReportsEachMebibyteAndMovesIntoPlace)
{
    // 2,621,440 bytes is 2.5 MiB, so reports come at 1 MiB, at 2 MiB and at the end. The
    // 100,000-byte pieces put the mebibyte boundaries inside pieces.
    const std::string body(2'621'440, 'm');
    server.answer("/m", {.body = body, .piece_bytes = 100'000});
    fs::create_directories(partial().parent_path());
    write_file_text(partial(), std::string(3'000'000, 'o')); // a leftover is truncated, not appended to
    std::vector<DownloadProgress> reports;
    auto sink = [&](DownloadProgress p) { reports.push_back(std::move(p)); };

    EXPECT_EQ(outcome(fetch("/m", body.size(), sha256_hex_of(body), labelled_progress(sink, "Modèle"))), "success");
    EXPECT_EQ(read_file_text(destination()), body);
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_EQ(reports, (std::vector<DownloadProgress>{{"Modèle", 1'048'576, 2'621'440},
                                                      {"Modèle", 2'097'152, 2'621'440},
                                                      {"Modèle", 2'621'440, 2'621'440}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Morvela/0.8.1");
    EXPECT_EQ(requests[0].header("Accept").value_or(""), "*/*"); // never GitHub's REST header

    // The language model's adapter carries its own label.
    reports.clear();
    fs::remove(destination());
    // The label is checked on the last report only; the byte counts match the first download.
    EXPECT_EQ(outcome(fetch("/m", body.size(), sha256_hex_of(body), llm_model_progress_label(sink))), "success");
    EXPECT_EQ(reports.back(), (DownloadProgress{"Modèle de langage (Qwen3-4B)", 2'621'440, 2'621'440}));
}

TEST_F(CheckedDownload, RefusalsLeaveNoPartialFileAndTheDestinationAsItWas)
{
    const std::string body(2000, 'b');
    const std::string digest = sha256_hex_of(body);
    server.answer("/b", {.body = body, .piece_bytes = 500});
    server.answer("/short", {.body = body.substr(0, 1000)});
    // "/short" sends 1000 bytes as a complete answer, while "/cut" announces 2000 and closes after
    // 1000, which is a broken connection rather than a size mismatch.
    server.answer("/cut", {.body = body.substr(0, 1000), .announced_length = 2000});
    server.answer("/stall", {.body = body, .stall_after_bytes = 1000, .stall = 10s});
    // The answer's headers, then silence or a cut connection: the transfer
    // broke, the connection did not fail.
    server.answer("/silent", {.body = body, .stall_after_bytes = 0, .stall = 10s});
    server.answer("/headers-only", {.body = "", .announced_length = 2000});
    server.answer("/gone", {.status = 404, .body = "no"});
    server.answer("/limited", {.status = 429});
    server.answer("/forbidden", {.status = 403});
    server.answer("/to-http", redirect_to("http://127.0.0.1:" + std::to_string(server.port()) + "/b"));
    server.redirect_chain("/ten", 10, "/b");
    server.redirect_chain("/eleven", 11, "/b");

    struct Case {
        std::string path;
        uint64_t size;
        std::string digest;
        std::string text; // the whole text, or its start when it ends with "("
    };
    // First case: the caller expects 1000 bytes but the server sends 2000, so the transfer is
    // stopped as too much data. Statuses 429 and 403 both give the rate-limit text.
    const Case cases[] = {
        {"/b", 1000, digest, "Téléchargement interrompu : le serveur envoie plus de données qu'annoncé"},
        {"/short", 2000, sha256_hex_of(body.substr(0, 1000)), "Téléchargement incomplet : 1000 octets reçus sur 2000."},
        {"/b", 2000, std::string(64, 'a'), MISMATCH},
        {"/cut", 2000, digest, "Téléchargement interrompu : connexion interrompue ("},
        {"/stall", 2000, digest, "Téléchargement interrompu : le serveur ne répond pas à temps (rien reçu pendant 1 s)"},
        {"/silent", 2000, digest, "Téléchargement interrompu : le serveur ne répond pas à temps (rien reçu pendant 1 s)"},
        {"/headers-only", 2000, digest, "Téléchargement interrompu : connexion interrompue ("},
        {"/gone", 2000, digest, "Téléchargement impossible (HTTP 404)."},
        {"/limited", 2000, digest, "Limite de requêtes GitHub atteinte : réessayez dans une heure."},
        {"/forbidden", 2000, digest, "Limite de requêtes GitHub atteinte : réessayez dans une heure."},
        {"/to-http", 2000, digest, "Connexion à internet impossible : adresse refusée : seules les adresses https:// sont suivies ("},
        {"/eleven", 2000, digest, "Connexion à internet impossible : trop de redirections ("},
    };
    fs::create_directories(destination().parent_path());
    for (const Case& c : cases) {
        // The destination is reset to "old" before each case, so any write to it during a refusal
        // would show.
        write_file_text(destination(), "old");
        std::string text = outcome(fetch(c.path, c.size, c.digest));
        if (c.text.ends_with("("))
            EXPECT_TRUE(text.starts_with(c.text)) << c.path << ": " << text;
        else
            EXPECT_EQ(text, c.text) << c.path;
        EXPECT_FALSE(fs::exists(partial())) << c.path;
        EXPECT_EQ(read_file_text(destination()), "old") << c.path;
    }

    fs::remove(destination());
    // A chain of ten redirects succeeds, while eleven (above) are refused as too many.
    EXPECT_EQ(outcome(fetch("/ten", 2000, digest)), "success");
    // Plain http is refused even when asked for directly, before any connection is tried.
    EXPECT_EQ(outcome(download_file(client(), "http://127.0.0.1:1/x", destination(), 1, digest, nullptr))
                  .starts_with("Connexion à internet impossible : adresse refusée"),
              true);
}

TEST_F(CheckedDownload, ASizeOfZeroLeavesTheDigestToDecide)
{
    const std::string body(3000, 'z');
    // A chunked answer announces no length, so the expected size of 0 leaves the decision to the
    // digest alone.
    server.answer("/z", {.body = body, .chunked = true, .piece_bytes = 1000});
    EXPECT_EQ(outcome(fetch("/z", 0, sha256_hex_of(body))), "success");
    EXPECT_EQ(outcome(fetch("/z", 0, sha256_hex_of("other"))), MISMATCH);
}
