/*
 * Drives the OBS download path against a local HTTPS test server. publish serves a GitHub-style
 * latest-release JSON whose assets point back at that server, and install runs install_latest_obs
 * into a temporary data folder while recording each event. The tag cleaner, the version comparison
 * and the size-and-digest check are also tested on their own. Failure cases check the exact error
 * text, and that the obs folder is left empty or never created.
 */
#include "obs/install_download.h"

#include "obs/install_lookup.h"
#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

const std::string LATEST = std::string(OBS_RELEASE_PATH);
constexpr uint64_t MIB = 1024 * 1024;

// Formats a digest as release assets announce it: the sha256: prefix followed by sha256_hex of the
// hash.
std::string digest_of(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return "sha256:" + sha256_hex(hash.finish());
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A valid portable archive, laid out as OBS's Windows archives are.
std::string obs_archive()
{
    return zip_bytes({{"bin/", ""},
                      {"bin/64bit/" + std::string(obs_executable_file_name()), "OBS executable"},
                      {"data/obs-studio/locale.ini", "fr"},
                      {"obs-plugins/64bit/obs-websocket.dll", "plugin"}});
}

// Each optional field falls back to the truthful value, so a case states only what it falsifies.
struct PublishedAsset {
    std::string name{};
    std::string bytes{};                 // what the server sends
    std::optional<uint64_t> size{};      // what the release announces; none: the bytes' length
    std::optional<std::string> digest{}; // none: the bytes' true digest
    // no_digest publishes a JSON null, whereas leaving digest unset publishes the true digest.
    bool no_digest = false;
    // no_size leaves the size key out of the asset entry.
    bool no_size = false;
    // chunked makes the server send the body without announcing a length.
    bool chunked = false;
};

class ObsDownload : public ::testing::Test {
protected:
    ObsDownload()
    {
        setup.source = ObsCopySource::ReleaseArchive;
        setup.addresses = server.addresses();
    }

    fs::path data() const { return temp.path() / "data"; }
    fs::path obs_dir() const { return data() / "obs"; }

    // Serves the release with these assets, each at /download/<name>.
    void publish(const std::string& tag, const std::vector<PublishedAsset>& assets)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const PublishedAsset& asset : assets) {
            // The download URL points back at the test server, so both the lookup and the download
            // are answered locally.
            nlohmann::json entry = {{"name", asset.name},
                                    {"browser_download_url", server.url("/download/" + asset.name)},
                                    {"content_type", "application/zip"}};
            if (!asset.no_size)
                entry["size"] = asset.size ? *asset.size : asset.bytes.size();
            if (asset.no_digest)
                entry["digest"] = nullptr;
            else
                entry["digest"] = asset.digest ? *asset.digest : digest_of(asset.bytes);
            list.push_back(entry);
            server.answer("/download/" + asset.name,
                          {.body = asset.bytes, .chunked = asset.chunked, .piece_bytes = 64 * 1024});
        }
        nlohmann::json release = {{"tag_name", tag}, {"name", "OBS Studio"}, {"assets", list}};
        // Publishing again replaces both answers, which lets a loop reuse the fixture case by
        // case.
        server.answer(LATEST, {.body = release.dump()});
    }

    std::expected<ObsInstallOutcome, std::string> install()
    {
        return install_latest_obs(data(), [this](ObsInstallEvent event) { events.push_back(std::move(event)); },
                                  setup);
    }

    // The names left in <data>/obs.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overloads end the loop quietly when the folder is missing, so a run that
        // never created it reads as no leftovers.
        for (fs::directory_iterator it(obs_dir(), error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    HttpsTestServer server;
    TempFolder temp;
    ObsInstallSetup setup;
    std::vector<ObsInstallEvent> events;
};

const std::string ARCHIVE_NAME = "OBS-Studio-31.1.2-Windows-x64.zip";
const std::string NO_DIGEST = "GitHub ne fournit pas d'empreinte SHA-256 pour cette archive : installation refusée.";

} // namespace

TEST(ObsReleaseTag, CleansTheTagIntoAFolderName)
{
    struct Case {
        std::string tag;
        std::optional<std::string> version;
    };
    // A tag loses surrounding blanks, Unicode ones included, and its leading v's in either case.
    // What remains must be non-empty and at most 40 characters, with no slash, space or double dot
    // and no leading dot. So vvv is refused, while v followed by 40 ones gives those 40 ones.
    const Case cases[] = {
        {"v31.1.2", "31.1.2"},
        {" 30.0.0 ", "30.0.0"},
        {"\xC2\xA0vV1.0\xE3\x80\x80\n", "1.0"},
        {"31.0.0-beta_1", "31.0.0-beta_1"},
        {"latest-build", "latest-build"},
        {"v../x", std::nullopt},
        {"v1..2", std::nullopt},
        {".hidden", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"vvv", std::nullopt},
        {"31.1.2/evil", std::nullopt},
        {"31 1", std::nullopt},
        {std::string(40, '1'), std::string(40, '1')},
        {std::string(41, '1'), std::nullopt},
        {"v" + std::string(40, '1'), std::string(40, '1')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_release_tag(c.tag), c.version) << c.tag;
}

TEST(ObsReleaseTag, ComparesVersionsByTheirNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        bool greater;
    };
    // Parts compare as numbers, so 30.10 beats 30.9, and neither 28 nor 28.0.0 is greater than the
    // other. A suffix such as -rc1 sits below the next patch, and a tag with no number never beats
    // a numbered one.
    const Case cases[] = {
        {"28.0.0", "27.1.3", true}, {"28.0.0", "28", false},        {"28", "28.0.0", false},
        {"28.0.0", "28.0.0", false}, {"28.0.0", "latest-build", true}, {"28.0.1", "28.0.0-rc1", true},
        {"30.10", "30.9", true},     {"27.9.9", "28.0.0", false},    {"latest", "0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_greater(c.a, c.b), c.greater) << c.a << " > " << c.b;
}

TEST(ObsArchiveCheck, ChecksSizeThenDigest)
{
    Sha256 hash;
    hash.update("archive");
    const Sha256Digest digest = hash.finish();
    const std::string hex = sha256_hex(digest);

    struct Case {
        const char* what;
        uint64_t size;
        std::optional<std::string> announced;
        std::optional<std::string> error;
    };
    const std::string mismatch = "L'empreinte SHA-256 d'OBS ne correspond pas : archive rejetée.";
    // A size of 0 means none was announced and skips the length check, and a wrong size is
    // reported before the digest is read. The prefix must be exactly sha256: in lower case, or the
    // digest counts as absent. The hex may be upper-case or padded with blanks, and an empty value
    // after the prefix is a mismatch, not an absence.
    const Case cases[] = {
        {"matching", 7, "sha256:" + hex, std::nullopt},
        {"no size announced", 0, "sha256:" + hex, std::nullopt},
        {"upper-case hexadecimal", 7, "sha256:" + upper(hex), std::nullopt},
        {"white space around", 7, "sha256: " + hex + " \n", std::nullopt},
        {"size differs", 8, "sha256:" + hex, "Téléchargement incomplet : 7 octets reçus sur 8."},
        {"size differs before the digest is looked at", 6, std::nullopt,
         "Téléchargement incomplet : 7 octets reçus sur 6."},
        {"no digest", 7, std::nullopt, NO_DIGEST},
        {"prefix in capitals", 7, "SHA256:" + hex, NO_DIGEST},
        {"other algorithm", 7, "sha512:" + hex, NO_DIGEST},
        {"too short", 7, "sha256", NO_DIGEST},
        {"empty value", 7, "sha256:", mismatch},
        {"one digit off", 7, "sha256:" + hex.substr(0, 63) + (hex[63] == '0' ? "1" : "0"), mismatch},
        {"one digit more", 7, "sha256:" + hex + "0", mismatch},
    };
    for (const Case& c : cases) {
        Asset asset{"a.zip", "https://x/a.zip", c.size, c.announced};
        auto checked = check_obs_archive(asset, 7, digest);
        if (c.error)
            EXPECT_EQ(checked ? std::string("success") : checked.error(), *c.error) << c.what;
        else
            EXPECT_TRUE(checked) << c.what << ": " << checked.error();
    }
}

TEST_F(ObsDownload, InstallsTheLatestReleaseAsAPortableCopy)
{
    const std::string archive = obs_archive();
    // Only the exact name ending in -Windows-x64.zip is chosen; the installer and the upper-case
    // .ZIP are ignored.
    publish("v31.1.2", {{"OBS-Studio-31.1.2-Windows-x64-Installer.exe", "installer"},
                        {ARCHIVE_NAME, archive},
                        {"OBS-Studio-31.1.2-Windows-x64.ZIP", "other"}});

    auto outcome = install();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, (ObsInstallOutcome{"31.1.2", true}));

    const fs::path copy = obs_dir() / "31.1.2";
    EXPECT_EQ(read_file_text(obs_exe_path(copy)), "OBS executable");
    EXPECT_EQ(read_file_text(copy / "obs-plugins" / "64bit" / "obs-websocket.dll"), "plugin");
    EXPECT_EQ(read_file_text(copy / "portable_mode.txt"), "");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"31.1.2"});

    // The archive is under one mebibyte, so progress fires once, at the full size, before
    // extraction starts.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (ObsInstallEvent{ObsInstallEvent::Progress{{"31.1.2", archive.size(), archive.size()}}}));
    EXPECT_EQ(events[1], (ObsInstallEvent{ObsInstallEvent::Extracting{"31.1.2"}}));

    // The lookup: GitHub's media type, the program's agent and nothing else of its own.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, LATEST);
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("User-Agent"), "Vardelis/0.8.1");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].path, "/download/" + ARCHIVE_NAME);
    EXPECT_EQ(requests[1].header("User-Agent"), "Vardelis/0.8.1");
    EXPECT_NE(requests[1].header("Accept"), "application/vnd.github+json");
}

TEST_F(ObsDownload, AVersionAlreadyThereEndsAfterTheLookup)
{
    publish("v31.1.2", {{ARCHIVE_NAME, obs_archive()}});
    // An executable already at the version's expected path is enough to skip the download and keep
    // that file as it was.
    fs::create_directories(obs_exe_path(obs_dir() / "31.1.2").parent_path());
    write_file_text(obs_exe_path(obs_dir() / "31.1.2"), "old");

    auto outcome = install();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, (ObsInstallOutcome{"31.1.2", false}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.count("/download/" + ARCHIVE_NAME), 0u);
    EXPECT_EQ(read_file_text(obs_exe_path(obs_dir() / "31.1.2")), "old");
}

TEST_F(ObsDownload, ReportsProgressPerMebibyteUpToTheTotal)
{
    std::string bytes(5 * MIB, 'o');
    // Writing a varying byte every 4099 positions makes the content non-uniform, so a misplaced or
    // repeated piece would not read back equal.
    for (size_t i = 0; i < bytes.size(); i += 4099)
        bytes[i] = static_cast<char>(i);
    publish("31.1.2", {{ARCHIVE_NAME, bytes}});
    Asset asset{ARCHIVE_NAME, server.url("/download/" + ARCHIVE_NAME), bytes.size(), digest_of(bytes)};
    fs::create_directories(obs_dir());
    const fs::path archive = obs_dir() / "31.1.2.download.zip";

    auto done = download_obs_archive(asset, archive, [&](ObsInstallEvent e) { events.push_back(std::move(e)); },
                                     "31.1.2", setup);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file_text(archive), bytes);
    EXPECT_FALSE(fs::exists(obs_dir() / "31.1.2.download.part"));
    std::vector<ObsInstallEvent> expected;
    // Progress comes once per completed mebibyte, so 5 MiB gives five events, each carrying the
    // full total.
    for (uint64_t mib = 1; mib <= 5; ++mib)
        expected.push_back({ObsInstallEvent::Progress{{"31.1.2", mib * MIB, 5 * MIB}}});
    EXPECT_EQ(events, expected);

    // Without a length from the server the release's size is the total.
    events.clear();
    // Pieces of 100000 bytes do not line up with mebibyte boundaries, yet the events stay the
    // same.
    server.answer("/download/" + ARCHIVE_NAME, {.body = bytes, .chunked = true, .piece_bytes = 100000});
    ASSERT_TRUE(download_obs_archive(asset, archive, [&](ObsInstallEvent e) { events.push_back(std::move(e)); },
                                     "31.1.2", setup));
    EXPECT_EQ(events, expected);
}

TEST_F(ObsDownload, RefusesUnusableReleases)
{
    const std::string rate_limit =
        "Vérification d'OBS reportée : limite de requêtes GitHub atteinte. Réessayez dans une heure.";
    struct Case {
        const char* what;
        TestResponse lookup;
        std::string error;
    };
    auto release = [](const std::string& tag, const std::string& asset_name) {
        nlohmann::json assets = nlohmann::json::array(
            {{{"name", asset_name}, {"browser_download_url", "https://127.0.0.1:1/a"}, {"size", 1}}});
        return nlohmann::json({{"tag_name", tag}, {"assets", assets}}).dump();
    };
    // 403 and 429 both read as GitHub's rate limit, and other failing statuses show their code. A
    // body one byte over the limit is refused with the limit in bytes. A tag the cleaner refuses,
    // one older than supported or one with no number stops before any download, as does a release
    // whose only zip is named in upper case.
    const Case cases[] = {
        {"rate limit 403", {.status = 403, .body = "{}"}, rate_limit},
        {"rate limit 429", {.status = 429, .body = "{}"}, rate_limit},
        {"missing", {.status = 404, .body = "{}"}, "Vérification d'OBS impossible (HTTP 404)."},
        {"server error", {.status = 500, .body = ""}, "Vérification d'OBS impossible (HTTP 500)."},
        {"answer over 10 MiB",
         {.body = std::string(OBS_RELEASE_BODY_LIMIT_BYTES + 1, ' ')},
         "Connexion à internet impossible pour récupérer OBS : réponse de plus de 10485760 octets"},
        {"not a release", {.body = R"({"assets":[]})"},
         "Connexion à internet impossible pour récupérer OBS : missing field `tag_name` at line 1 column 12"},
        {"climbing tag", {.body = release("v../x", ARCHIVE_NAME)}, "Numéro de version d'OBS inattendu : v../x"},
        {"bare letter", {.body = release("v", ARCHIVE_NAME)}, "Numéro de version d'OBS inattendu : v"},
        {"too old", {.body = release("27.1.3", ARCHIVE_NAME)},
         "La dernière version d'OBS (27.1.3) est trop ancienne pour ce logiciel."},
        {"no number", {.body = release("latest-build", ARCHIVE_NAME)},
         "La dernière version d'OBS (latest-build) est trop ancienne pour ce logiciel."},
        {"no Windows archive", {.body = release("31.1.2", "OBS-Studio-31.1.2-Windows-x64.ZIP")},
         "Aucune archive Windows 64 bits dans la dernière version d'OBS."},
    };
    for (const Case& c : cases) {
        server.answer(LATEST, c.lookup);
        auto outcome = install();
        EXPECT_EQ(outcome ? std::string("success") : outcome.error(), c.error) << c.what;
    }
    // None of these failures reached a download or created the obs folder.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(obs_dir()));

    // A loopback port with nothing listening makes the connection itself fail; only the start of
    // the message is checked, since the system's reason follows it.
    setup.addresses.github_api = "https://127.0.0.1:" + std::to_string(closed_loopback_port());
    auto offline = install();
    ASSERT_FALSE(offline);
    EXPECT_TRUE(offline.error().starts_with(
        "Connexion à internet impossible pour récupérer OBS : connexion au serveur impossible ("))
        << offline.error();
}

TEST_F(ObsDownload, RefusesArchivesThatDoNotMatchTheRelease)
{
    const std::string archive = obs_archive();
    struct Case {
        const char* what;
        PublishedAsset asset;
        std::string error;
        bool whole_download = true;
    };
    const Case cases[] = {
        {"one byte more than announced",
         {.name = ARCHIVE_NAME, .bytes = archive + "x", .size = archive.size()},
         "Téléchargement interrompu : le serveur envoie plus de données qu'annoncé"},
        {"shorter than announced",
         {.name = ARCHIVE_NAME, .bytes = archive, .size = archive.size() + 10},
         "Téléchargement incomplet : " + std::to_string(archive.size()) + " octets reçus sur " +
             std::to_string(archive.size() + 10) + "."},
        {"no digest", {.name = ARCHIVE_NAME, .bytes = archive, .no_digest = true}, NO_DIGEST},
        {"digest prefix in capitals",
         {.name = ARCHIVE_NAME, .bytes = archive, .digest = upper(digest_of(archive))},
         NO_DIGEST},
        {"other bytes",
         {.name = ARCHIVE_NAME, .bytes = archive, .digest = digest_of("something else")},
         "L'empreinte SHA-256 d'OBS ne correspond pas : archive rejetée."},
        {"no size, no length, too long",
         {.name = ARCHIVE_NAME, .bytes = archive, .no_size = true, .chunked = true},
         "Téléchargement interrompu : le serveur envoie plus de 100 octets"},
    };
    // The archive is larger than 100 bytes, yet only the case with neither an announced size nor a
    // length is stopped by this cap; the others fail on their size or digest checks.
    setup.download_cap_bytes = 100;
    for (const Case& c : cases) {
        publish("31.1.2", {c.asset});
        auto outcome = install();
        EXPECT_EQ(outcome ? std::string("success") : outcome.error(), c.error) << c.what;
        // Every refusal removes the partial or downloaded archive, so nothing remains in the obs
        // folder.
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
    }
    // No refused archive was ever unpacked.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                             [](const ObsInstallEvent& e) { return is<ObsInstallEvent::Extracting>(e); }));
}

TEST_F(ObsDownload, AcceptsDigestsInUpperCaseOrWithSpaceAndUnannouncedSizes)
{
    const std::string archive = obs_archive();
    // substr(7) drops the sha256: prefix, leaving the bare hex.
    const std::string hex = digest_of(archive).substr(7);
    const PublishedAsset assets[] = {
        {.name = ARCHIVE_NAME, .bytes = archive, .digest = "sha256:" + upper(hex)},
        {.name = ARCHIVE_NAME, .bytes = archive, .digest = "sha256:" + hex + " "},
        {.name = ARCHIVE_NAME, .bytes = archive, .no_size = true, .chunked = true},
    };
    for (const PublishedAsset& asset : assets) {
        // Removing the obs folder before each run avoids the already-installed shortcut, which
        // would skip the download.
        fs::remove_all(obs_dir());
        publish("31.1.2", {asset});
        auto outcome = install();
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_TRUE(outcome->installed);
    }
}

TEST_F(ObsDownload, RefusedAssetRequestsUseTheRequestTexts)
{
    publish("31.1.2", {{ARCHIVE_NAME, obs_archive()}});
    // A failing download request reuses the lookup's HTTP error text.
    server.answer("/download/" + ARCHIVE_NAME, {.status = 404});
    EXPECT_EQ(install().error(), "Vérification d'OBS impossible (HTTP 404).");

    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/download/x.zip";
    // A redirect to plain HTTP is refused as an address, and nothing is left behind.
    server.answer("/download/" + ARCHIVE_NAME, {.status = 302, .headers = {{"Location", plain}}});
    auto redirected = install();
    ASSERT_FALSE(redirected);
    EXPECT_TRUE(redirected.error().starts_with("Connexion à internet impossible pour récupérer OBS : adresse refusée"))
        << redirected.error();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(ObsDownload, AFailedUnpackingLeavesNeitherArchiveNorStaging)
{
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        std::string error;
    };
    const std::string exe = std::string(obs_executable_file_name());
    // Both archives download and pass their checks, so extraction starts and then fails: one keeps
    // its executable under a top folder, and the other has an entry climbing out of staging.
    const Case cases[] = {
        {"content inside a top folder", {{"OBS-31/bin/64bit/" + exe, "exe"}}, "L'archive ne contient pas obs64.exe."},
        {"climbing entry",
         {{"bin/64bit/" + exe, "exe"}, {"../evil.dll", "evil"}},
         "Chemin dangereux dans l'archive : installation annulée."},
    };
    for (const Case& c : cases) {
        events.clear();
        publish("31.1.2", {{ARCHIVE_NAME, zip_bytes(c.entries)}});
        auto outcome = install();
        EXPECT_EQ(outcome ? std::string("success") : outcome.error(), c.error) << c.what;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
        ASSERT_FALSE(events.empty());
        // The last event is the start of extraction, so the failure came after a complete
        // download.
        EXPECT_EQ(events.back(), (ObsInstallEvent{ObsInstallEvent::Extracting{"31.1.2"}})) << c.what;
    }
    // The climbing entry landed neither beside the data folder nor inside it.
    EXPECT_FALSE(fs::exists(temp.path() / "evil.dll"));
    EXPECT_FALSE(fs::exists(data() / "evil.dll"));
}
