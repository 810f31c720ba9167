/*
 * Tests the background update workers, which each return a JobHandle: its events channel carries
 * one result and its thread can be waited on. A job that finishes also asks for exactly one
 * repaint through a RepaintHandle. The check test serves a signed manifest from a local HTTPS
 * server. The download test serves a 200000-byte body whose hash and size match the manifest, and
 * checks where the installer lands.
 */
#include "update/workers.h"

#include "platform/private_files.h"
#include "support/https_test_server.h"
#include "support/scoped_env.h"
#include "support/signed_manifest.h"
#include "support/temp_folder.h"
#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <atomic>

namespace fs = std::filesystem;

namespace {

// Counts repaint requests. Members initialise in declaration order, so count exists before the
// target's callback captures a copy of it, and the handle is built from a target that is already
// open.
struct RepaintCounter {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    RepaintTarget target = open_repaint_target([count = count] { ++*count; });
    RepaintHandle handle{target};
};

} // namespace

TEST(UpdateWorkers, ACheckSendsItsOneResultThenAsksForARepaint)
{
    HttpsTestServer server;
    TestSigningKey key;
    UpdateSite site;
    site.host = "127.0.0.1:" + std::to_string(server.port());
    site.public_key = key.public_key;
    site.ca_file = HttpsTestServer::ca_file();
    ManifestFields fields;
    // The installer URL starts with update_site_prefix of the same site the check reads, so it
    // points at the local server.
    fields.url = update_site_prefix(site) + "Morvela-installateur-0.9.0.exe";
    server.answer("/version.json", {.body = signed_manifest_json(key, fields)});

    ScopedEnv env;
    // ScopedEnv restores the environment afterwards; the variable is unset so the run does not
    // depend on the calling shell.
    env.unset("MORVELA_UPDATE_URL");
    RepaintCounter repaint;
    JobHandle<UpdateCheckEvent> check = start_update_check(site, repaint.handle);

    std::optional<UpdateCheckEvent> result = check.events.receive();
    ASSERT_TRUE(result);
    const auto* done = std::get_if<UpdateCheckEvent::Done>(&result->value);
    ASSERT_TRUE(done);
    EXPECT_TRUE(std::holds_alternative<UpdateCheckResult::Available>(done->outcome.value));
    EXPECT_TRUE(check.thread.wait_for(std::chrono::seconds(30)));
    // Once the thread has finished, an empty receive shows that the channel closed after exactly
    // one message.
    EXPECT_FALSE(check.events.receive()); // one message, then the channel closes
    EXPECT_EQ(*repaint.count, 1);
    close_repaint_target(repaint.target);
}

TEST(UpdateWorkers, TheDownloadSharesItsByteCountAndSendsTheInstallersPath)
{
    HttpsTestServer server;
    TempFolder temp;
    std::string bytes(200000, 'm');
    Sha256 hash;
    hash.update(bytes);
    Manifest manifest;
    manifest.version = "0.9.0";
    manifest.url = server.url("/Morvela-installateur-0.9.0.exe");
    // The hash and size are taken from the exact bytes served, so the worker's check of the
    // download passes.
    manifest.sha256 = sha256_hex(hash.finish());
    manifest.size = bytes.size();
    server.answer("/Morvela-installateur-0.9.0.exe", {.body = bytes});
    UpdateSite site;
    site.ca_file = HttpsTestServer::ca_file();

    ScopedEnv env;
    // With TMPDIR pointing into the temp folder, the installer folder is expected one level below
    // it, as checked further down.
    env.set("TMPDIR", temp.path().string());
    RepaintCounter repaint;
    DownloadedBytes received = std::make_shared<std::atomic<uint64_t>>(0);
    JobHandle<UpdateDownloadEvent> download = start_update_download(manifest, received, site, repaint.handle);

    std::optional<UpdateDownloadEvent> result = download.events.receive();
    ASSERT_TRUE(result);
    const auto* done = std::get_if<UpdateDownloadEvent::Done>(&result->value);
    // On failure, the Failed text is printed to explain why.
    ASSERT_TRUE(done) << std::get<UpdateDownloadEvent::Failed>(result->value).text;
    EXPECT_EQ(done->outcome, update_installer_folder() / "Morvela-installateur-0.9.0.exe");
    EXPECT_EQ(done->outcome.parent_path().parent_path(), temp.path());
    // The worker updates the shared counter, so it reads 200000 once the download is done.
    EXPECT_EQ(received->load(), bytes.size());
    EXPECT_TRUE(download.thread.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(*repaint.count, 1);
    close_repaint_target(repaint.target);
}
