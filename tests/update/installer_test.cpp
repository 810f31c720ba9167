/*
 * Tests downloading, checking and launching the update installer. The InstallerDownload fixture
 * serves a fixed byte pattern of a little over three blocks from the loopback HTTPS server and
 * describes it in a Manifest with its digest and size. download_update writes into a per-user
 * private folder, reports progress through an atomic counter, and on failure returns a French
 * message naming the problem or the stage. The tests check content and 0700 modes, that a failed
 * check leaves no installer behind, and that run_installer starts the program detached with fixed
 * switches.
 */
#include "update/installer.h"

#include "platform/private_files.h"
#include "support/https_test_server.h"
#include "support/loopback_http_server.h"
#include "support/temp_folder.h"
#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Expected when the body grows past the manifest's size.
const std::string TOO_LARGE = "Le fichier de mise à jour est plus gros que prévu : abandon.";
// Expected when the body is shorter than the size or its digest does not match.
const std::string DAMAGED = "Le fichier de mise à jour reçu est incomplet ou abîmé : il n'a pas été installé.";

// Builds the message for a failed stage; the stages used below are "connexion", "réception",
// "dossier temporaire" and "écriture".
std::string stage_failure(const std::string& stage)
{
    return "Le téléchargement de la mise à jour a échoué (" + stage + "). Réessayez plus tard.";
}

// Hex SHA-256 of the bytes, in the form the manifest's sha256 field takes.
std::string digest_of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return sha256_hex(hash.finish());
}

// Bytes that differ from block to block, so a block lost or repeated changes the digest.
std::string installer_bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 8);
    return bytes;
}

struct InstallerDownload : ::testing::Test {
    HttpsTestServer server;
    TempFolder temp;
    // The parent "tmp" does not exist at first, so the first test shows download_update creating
    // the folder and its missing parent.
    fs::path folder = temp.path() / "tmp" / "Morvela-update-test";
    // One thousand bytes past three whole blocks, so the last block is partial.
    std::string bytes = installer_bytes(3 * INSTALLER_BLOCK_BYTES + 1000);
    Manifest manifest;
    // The count starts nonzero. It equals bytes.size() after a download, so download_update sets
    // it rather than adding to it.
    std::atomic<uint64_t> received{12345};

    InstallerDownload()
    {
        manifest.version = "0.9.0";
        manifest.url = server.url("/Morvela-installateur-0.9.0.exe");
        manifest.sha256 = digest_of(bytes);
        manifest.size = bytes.size();
    }

    DownloadResult download(HttpsOnly https_only = HttpsOnly::Yes)
    {
        // Passes the test server's CA file so the HTTPS client accepts its certificate.
        return download_update(manifest, folder, received, https_only, HttpsTestServer::ca_file());
    }

    fs::path installer() const { return folder / "Morvela-installateur-0.9.0.exe"; }
};

mode_t mode_of(const fs::path& path)
{
    // lstat reads a link's own mode rather than its target's; only the permission bits, 07777, are
    // kept.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

} // namespace

TEST_F(InstallerDownload, WritesTheCheckedInstallerAndMakesItExecutable)
{
    // The body is sent in 10000-byte pieces that do not line up with block boundaries.
    server.answer("/Morvela-installateur-0.9.0.exe", {.body = bytes, .piece_bytes = 10000});
    // The second pass upper-cases the expected digest, so the digest comparison must ignore case.
    // That pass also overwrites the file written by the first pass.
    for (bool upper_case : {false, true}) {
        if (upper_case) {
            for (char& c : manifest.sha256)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        DownloadResult result = download();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, installer());
        EXPECT_EQ(read_file_text(installer()), bytes);
        EXPECT_EQ(received.load(), bytes.size());
        EXPECT_EQ(mode_of(installer()), 0700u);
        EXPECT_EQ(mode_of(folder), 0700u);
    }
    auto requests = server.requests();
    // One request per download, one for each of the two passes.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Morvela/0.8.1");
}

TEST_F(InstallerDownload, DeletesTheInstallerWhenAnyCheckFails)
{
    struct Case {
        const char* what;
        std::string body;
        std::string sha256;
        std::string error;
    };
    std::string wrong_digest = digest_of("autre chose");
    const Case cases[] = {
        {"one byte too many", bytes + "x", manifest.sha256, TOO_LARGE},
        {"far too many", bytes + bytes, manifest.sha256, TOO_LARGE},
        {"a body ending early", bytes.substr(0, bytes.size() - 1), manifest.sha256, DAMAGED},
        {"an empty body", "", manifest.sha256, DAMAGED},
        {"another digest", bytes, wrong_digest, DAMAGED},
    };
    for (const Case& c : cases) {
        server.answer("/Morvela-installateur-0.9.0.exe", {.body = c.body});
        manifest.sha256 = c.sha256;
        DownloadResult result = download();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        // symlink_status makes even a dangling link at that name count as left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(installer()))) << c.what;
        // Whole blocks only, never past the announced size.
        EXPECT_LE(received.load(), manifest.size) << c.what;
        if (c.error == TOO_LARGE) {
            // With 3 × INSTALLER_BLOCK_BYTES + 1000 announced, whole blocks within the size means
            // at most three blocks are counted. The excess is caught before any byte past the size
            // is counted.
            EXPECT_EQ(received.load() % INSTALLER_BLOCK_BYTES, 0u) << c.what;
        }
    }
}

TEST_F(InstallerDownload, NamesTheStageOfATransferFailure)
{
    // No answer: the empty installer is not left behind.
    DownloadResult missing = download();
    // No path is registered on the server yet, so the transfer fails at connection. The folder was
    // already created by then.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), stage_failure("connexion"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(installer()));

    // Nothing listens on this port.
    manifest.url = "https://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/x.exe";
    EXPECT_EQ(download().error(), stage_failure("connexion"));

    // Plain http is refused when https only is asked.
    LoopbackHttpServer local;
    local.answer("/x.exe", {.body = bytes});
    manifest.url = local.url("/x.exe");
    EXPECT_EQ(download().error(), stage_failure("connexion"));
    // A count of zero proves the plain-http request never went out.
    EXPECT_EQ(local.count("/x.exe"), 0u);

    // A connection that breaks after part of the announced length.
    local.answer("/cut.exe", {.body = bytes.substr(0, 100000), .announced_length = bytes.size()});
    manifest.url = local.url("/cut.exe");
    EXPECT_EQ(download(HttpsOnly::No).error(), stage_failure("réception"));
    EXPECT_FALSE(fs::exists(installer()));

    // ... or right after the answer's headers, before any byte of the body.
    local.answer("/headers.exe", {.body = "", .announced_length = bytes.size()});
    manifest.url = local.url("/headers.exe");
    EXPECT_EQ(download(HttpsOnly::No).error(), stage_failure("réception"));
    EXPECT_FALSE(fs::exists(installer()));
}

TEST_F(InstallerDownload, RefusesAFolderOrFileOthersCouldHaveSetUp)
{
    server.answer("/Morvela-installateur-0.9.0.exe", {.body = bytes});
    // Only the parent is created, so the folder's own place can be filled with a link, an open
    // folder or a file.
    fs::create_directories(folder.parent_path());

    // The folder is a link to a folder of someone else's choosing.
    fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, folder);
    // A folder that is a symlink is refused, and nothing is written into its target.
    EXPECT_EQ(download().error(), stage_failure("dossier temporaire"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(folder);

    // A folder open to others.
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0777));
    // A folder open to others is refused rather than tightened.
    EXPECT_EQ(download().error(), stage_failure("dossier temporaire"));
    fs::remove(folder);

    // A file in the folder's place.
    write_file_text(folder, "x");
    EXPECT_EQ(download().error(), stage_failure("dossier temporaire"));
    fs::remove(folder);

    // A link at the installer's name is not followed.
    ASSERT_TRUE(create_private_folder(folder));
    fs::path target = temp.path() / "target.txt";
    write_file_text(target, "intact");
    fs::create_symlink(target, installer());
    EXPECT_EQ(download().error(), stage_failure("écriture"));
    EXPECT_EQ(read_file_text(target), "intact");
    // No request was made, so the folder and file are checked before any transfer.
    EXPECT_EQ(server.count("/Morvela-installateur-0.9.0.exe"), 0u);

    // A leftover executable is rewritten and loses its execute bit until checked.
    fs::remove(installer());
    write_file_text(installer(), "ancien");
    fs::permissions(installer(), fs::perms(0755));
    ASSERT_TRUE(download());
    // The leftover's 0755 mode did not survive: the rewritten file ends at 0700 with the new
    // content.
    EXPECT_EQ(mode_of(installer()), 0700u);
    EXPECT_EQ(read_file_text(installer()), bytes);
}

TEST(UpdateInstallerFolder, IsPerUserInTheTemporaryFolder)
{
    fs::path folder = update_installer_folder();
    // The name ends with the effective user id, so each user gets a separate folder directly under
    // the system's temporary folder.
    EXPECT_EQ(folder.filename(), "Morvela-update-" + std::to_string(::geteuid()));
    EXPECT_EQ(folder.parent_path(), fs::temp_directory_path());
}

namespace {

// Waits for a file that a detached program writes, at most `bound`.
bool wait_for_file(const fs::path& file, std::chrono::seconds bound)
{
    // Polls every 5 ms against a steady clock and gives up once the deadline has passed.
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(RunInstaller, StartsTheInstallerDetachedWithItsFiveSwitches)
{
    TempFolder temp;
    const fs::path args = temp.path() / "args.txt";
    const fs::path ran = temp.path() / "ran";
    const fs::path release = temp.path() / "release";
    const fs::path finished = temp.path() / "finished";
    // The stand-in installer records its arguments and its parent, says it
    // ran, then waits (at most 30 s, so it never lingers) for the test to
    // release it: run_installer must have returned while it still runs.
    const fs::path installer = temp.path() / "Morvela-installateur-0.9.0.exe";
    // The script writes each argument on its own line, then $PPID, then creates "ran". It waits up
    // to 3000 × 0.01 s for "release" and finally creates "finished".
    write_file_text(installer, "#!/bin/sh\n"
                               "for a in \"$@\"; do echo \"$a\"; done > '" + args.string() + "'\n"
                               "echo \"$PPID\" >> '" + args.string() + "'\n"
                               ": > '" + ran.string() + "'\n"
                               "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 3000 ]; do\n"
                               "  sleep 0.01; i=$((i + 1)); done\n"
                               ": > '" + finished.string() + "'\n");
    fs::permissions(installer, fs::perms(0700));

    auto started = run_installer(installer);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(wait_for_file(ran, std::chrono::seconds(30)));
    // "finished" does not exist yet, so run_installer returned while the program was still
    // waiting.
    EXPECT_FALSE(fs::exists(finished));
    // The five switches must come first and in this order; the parent id follows them.
    std::string expected = "/SILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n/RELAUNCH=1\n";
    std::string recorded = read_file_text(args);
    EXPECT_EQ(recorded.substr(0, expected.size()), expected);
    // The recorded parent is not the test process, so the installer was not left as its direct
    // child.
    EXPECT_NE(recorded.substr(expected.size()), std::to_string(::getpid()) + "\n"); // not our child

    write_file_text(release, "");
    EXPECT_TRUE(wait_for_file(finished, std::chrono::seconds(30)));
}

TEST(RunInstaller, ReportsAProgramThatCannotStart)
{
    TempFolder temp;
    // A path that does not exist must give an error, not a started process.
    auto started = run_installer(temp.path() / "absent.exe");
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("Impossible de lancer ")) << started.error();
}
