/*
 * Tests the update flow as the app's frame loop drives it. It covers the automatic check schedule,
 * manual checks and their status line, and the update window's accept, retry and later buttons. It
 * also covers the download's outcome, the deferred installer start, the top bar button's bounce,
 * and the window's text helpers. The driver gives each worker a queue entry in update_checks or
 * downloads, which tests answer or drop, and a clock advanced between frames. The last test runs
 * the real workers against a loopback HTTPS server with a signed manifest.
 */
#include "app/updater/updater.h"

#include "support/app_driver.h"
#include "support/https_test_server.h"
#include "support/scoped_env.h"
#include "support/signed_manifest.h"
#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The installer URL is derived from the version, so each offered version names its own file.
Manifest manifest_of(std::string version, std::string notes = "Corrections.")
{
    Manifest manifest;
    manifest.version = std::move(version);
    manifest.url = "https://morvela.fr/Morvela-installateur-" + manifest.version + ".exe";
    manifest.sha256 = std::string(64, 'a');
    manifest.size = 2'000'000;
    manifest.notes = std::move(notes);
    return manifest;
}

UpdateCheckResult available(std::string version)
{
    return {UpdateCheckResult::Available{manifest_of(std::move(version))}};
}

// Returns the manifest of an Available state, or null for any other state. Tests can then check
// both that an update is known and which version it is.
const Manifest* available_manifest(const App& app)
{
    const auto* state = std::get_if<UpdateState::Available>(&app.update_ui.state.value);
    return state ? &state->manifest : nullptr;
}

// A started app whose automatic check is due and answered, leaving `state`.
struct UpdateDriver : AppDriver {
    // obs_exe is set before start, as the top bar needs it to show its tabs and update button.
    UpdateDriver()
    {
        obs_exe = temp.path() / "obs64";
        start();
    }

    // The update is known and the window open, as after a manual check.
    void offer(const std::string& version = "0.9.0")
    {
        // The manual check adds one entry to update_checks. Answering it with Available opens the
        // window on the next frame.
        start_manual_update_check(*app);
        update_checks.back().send(available(version));
        frame();
        ASSERT_TRUE(app->update_ui.window_open);
    }
};

} // namespace

TEST(UpdateSchedule, TheFirstCheckRunsThreeSecondsAfterStartThenAfterSixHoursOrThirtyMinutes)
{
    struct Case {
        const char* name;
        std::optional<UpdateCheckResult> result; // none: the thread ends without sending
        // Delay from the frame that handled the result until the following automatic check starts.
        std::chrono::seconds next;
        bool found;
    };
    const Case cases[] = {
        {"up to date", UpdateCheckResult{UpdateCheckResult::UpToDate{}}, 6h, false},
        {"failed", UpdateCheckResult{UpdateCheckResult::Failed{"Le site de mise à jour ne répond pas."}}, 30min, false},
        {"closed", std::nullopt, 30min, false},
        {"available", available("0.9.0"), 6h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateDriver d;
        d.frame();
        // At 2999 ms nothing has started; the next millisecond reaches the 3-second mark and
        // starts the first check.
        d.advance(2999ms);
        d.frame();
        EXPECT_TRUE(d.update_checks.empty());
        d.advance(1ms);
        d.frame();
        ASSERT_EQ(d.update_checks.size(), 1u);
        // Ten more seconds with the check unanswered start no second one.
        d.advance(10s);
        d.frame();
        EXPECT_EQ(d.update_checks.size(), 1u) << "one check at a time";

        if (c.result)
            d.update_checks[0].send(*c.result);
        else
            d.update_checks[0].sender.release();
        d.frame();
        // Whatever the outcome, the automatic check clears auto_check, writes no status line and
        // opens no window.
        EXPECT_FALSE(d.app->update_ui.auto_check);
        EXPECT_EQ(available_manifest(*d.app) != nullptr, c.found);
        EXPECT_FALSE(d.app->update_ui.window_open) << "an automatic discovery opens no window";
        EXPECT_FALSE(d.app->update_ui.status);

        // Failed and closed checks retry after 30 minutes and the others after 6 hours; one
        // millisecond short of that delay, nothing starts.
        d.advance(c.next - 1ms);
        d.frame();
        EXPECT_EQ(d.update_checks.size(), 1u);
        d.advance(1ms);
        d.frame();
        // Once an update is known, no check runs any more.
        EXPECT_EQ(d.update_checks.size(), c.found ? 1u : 2u);
    }
}

TEST(UpdateSchedule, AnActiveRecordingPostponesTheCheckUntilItEnds)
{
    for (RecState active : {RecState{RecState::Starting{"Démarrage d'OBS…"}}, RecState{RecState::Running{}},
                            RecState{RecState::Stopping{}}}) {
        UpdateDriver d;
        // The recording state is set right after construction, before the first check is due at 3
        // s.
        d.app->rec_state = active;
        // An hour passes, far beyond the first check's time, but no check starts while the
        // recording is Starting, Running or Stopping.
        d.advance(1h);
        d.frame();
        EXPECT_TRUE(d.update_checks.empty());
        d.app->rec_state.value = RecState::Finished{d.temp.path() / "video.mkv"};
        d.frame();
        EXPECT_EQ(d.update_checks.size(), 1u) << "due long ago: runs at once";
    }
}

TEST(ManualUpdateCheck, TheResultBecomesTheStatusLineAndAFoundUpdateOpensTheWindow)
{
    struct Case {
        std::optional<UpdateCheckResult> result;
        const char* status;
        bool found;
    };
    const Case cases[] = {
        {UpdateCheckResult{UpdateCheckResult::UpToDate{}}, "Morvela est à jour (version 0.8.1).", false},
        {UpdateCheckResult{UpdateCheckResult::Failed{"Le site de mise à jour ne répond pas."}},
         "Impossible de vérifier pour l'instant : Le site de mise à jour ne répond pas. Vérifiez votre connexion "
         "internet.",
         false},
        {std::nullopt,
         "Impossible de vérifier pour l'instant : La recherche s'est arrêtée. Vérifiez votre connexion internet.",
         false},
        {available("0.10.2"), "Morvela 0.10.2 est disponible.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        UpdateDriver d;
        // An earlier answer is planted here so the test can see the new check clear it.
        d.app->update_ui.status = "Morvela est à jour (version 0.8.1).";
        start_manual_update_check(*d.app);
        // The second call is ignored while the first check is still in flight.
        start_manual_update_check(*d.app);
        ASSERT_EQ(d.update_checks.size(), 1u) << "one manual check at a time";
        EXPECT_FALSE(d.app->update_ui.status) << "the last answer is cleared";
        d.frame();
        // manual_check stays set until the frame that handles the answer or the closed channel.
        EXPECT_TRUE(d.app->update_ui.manual_check);

        if (c.result)
            d.update_checks[0].send(*c.result);
        else
            d.update_checks[0].sender.release();
        d.frame();
        EXPECT_FALSE(d.app->update_ui.manual_check);
        // Each outcome becomes its own status line, and only Available opens the window.
        EXPECT_EQ(d.app->update_ui.status, c.status);
        EXPECT_EQ(available_manifest(*d.app) != nullptr, c.found);
        EXPECT_EQ(d.app->update_ui.window_open, c.found);
        d.frame();
        EXPECT_EQ(d.window_shown("Mise à jour de Morvela"), c.found);
    }
}

TEST(ManualUpdateCheck, AnUpdateAlreadyFoundKeepsItsManifest)
{
    // The automatic check at 3 s is answered first, with 0.9.0.
    UpdateDriver d;
    d.advance(3s);
    d.frame();
    d.update_checks[0].send(available("0.9.0"));
    d.frame();
    start_manual_update_check(*d.app);
    // The manual check is the second queue entry. Its 0.9.5 goes into the status line and opens
    // the window, while the Available state keeps the 0.9.0 manifest it already had.
    d.update_checks[1].send(available("0.9.5"));
    d.frame();
    EXPECT_EQ(d.app->update_ui.status, "Morvela 0.9.5 est disponible.");
    EXPECT_TRUE(d.app->update_ui.window_open);
    ASSERT_TRUE(available_manifest(*d.app));
    EXPECT_EQ(available_manifest(*d.app)->version, "0.9.0");
}

TEST(UpdateWindow, PlusTardClosesItAndTheTopBarButtonOpensItAgain)
{
    UpdateDriver d;
    d.offer();
    // Plus tard only closes the window; the update stays known, so the top bar button still shows
    // and reopens it.
    ASSERT_TRUE(d.click("Plus tard"));
    EXPECT_FALSE(d.app->update_ui.window_open);
    d.frame();
    EXPECT_FALSE(d.window_shown("Mise à jour de Morvela"));
    ASSERT_TRUE(d.click("Mise à jour disponible : Morvela 0.9.0"));
    EXPECT_TRUE(d.app->update_ui.window_open);
}

TEST(UpdateWindow, ARecordingOrAJobDisablesTheAcceptButtonWithItsReason)
{
    UpdateDriver d;
    d.offer();
    // With nothing running there is no reason, and the accept button is enabled.
    EXPECT_FALSE(update_blocking_reason(*d.app));
    d.app->rec_state.value = RecState::Running{};
    // With both a recording and a transcription active, the recording's reason is the one
    // reported.
    d.app->analysis_job.handle = silent_job_handle<AnalysisEvent>();
    EXPECT_EQ(update_blocking_reason(*d.app), "Terminez d'abord l'enregistrement en cours.");
    // Clicking the disabled button starts no download.
    ASSERT_TRUE(d.click("Mettre à jour maintenant"));
    EXPECT_TRUE(d.downloads.empty());

    d.app->rec_state.value = RecState::Idle{};
    EXPECT_EQ(update_blocking_reason(*d.app), "Attendez la fin de la transcription ou de la mise en forme en cours.");
    ASSERT_TRUE(d.click("Mettre à jour maintenant"));
    EXPECT_TRUE(d.downloads.empty());

    d.app->analysis_job.handle.reset();
    // Once neither blocks, the click queues a download of the offered manifest and moves the state
    // to Downloading.
    ASSERT_TRUE(d.click("Mettre à jour maintenant"));
    ASSERT_EQ(d.downloads.size(), 1u);
    EXPECT_EQ(d.downloads[0].manifest.version, "0.9.0");
    EXPECT_TRUE(is<UpdateState::Downloading>(d.app->update_ui.state));
    EXPECT_TRUE(d.app->update_ui.window_open) << "the window follows the download";
}

TEST(UpdateDownload, ItsEndLeadsToTheInstallerOrToTheFailedView)
{
    struct Case {
        const char* name;
        std::optional<DownloadResult> result; // none: the thread ends without sending
        std::optional<std::string> refusal;  // of the installer's start
        std::optional<std::string> failure;  // the Failed view's text, or the installer started
    };
    const fs::path installer = "/tmp/Morvela-update/Morvela-installateur-0.9.0.exe";
    const Case cases[] = {
        {"installed", DownloadResult{installer}, std::nullopt, std::nullopt},
        {"download failed",
         DownloadResult{std::unexpected(
             std::string("Le téléchargement de la mise à jour a échoué (connexion). Réessayez plus tard."))},
         std::nullopt, "Le téléchargement de la mise à jour a échoué (connexion). Réessayez plus tard."},
        {"thread gone", std::nullopt, std::nullopt, "Le téléchargement s'est arrêté de façon inattendue."},
        {"installer refused", DownloadResult{installer}, "Impossible de lancer l'installateur",
         "L'installateur n'a pas pu démarrer. Téléchargez la dernière version sur https://maj.example/telecharger."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateDriver d;
        // installer_refusal, when set, makes the driver's installer start fail with that text.
        d.installer_refusal = c.refusal;
        d.offer();
        ASSERT_TRUE(d.click("Mettre à jour maintenant"));
        ASSERT_EQ(d.downloads.size(), 1u);
        // With bytes received and the download still running, each frame asks for a repaint after
        // 100 ms so the progress bar moves.
        d.downloads[0].received->store(500'000);
        FrameIo io = d.frame();
        EXPECT_EQ(io.repaint_after, 100ms) << "the progress moves";
        EXPECT_TRUE(d.window_shown("Mise à jour de Morvela"));

        if (c.result)
            d.downloads[0].sink.send(*c.result);
        else
            d.downloads[0].sink.sender.release();
        io = d.frame();
        // close_now is set exactly in the case where the installer started, and in no failure
        // case.
        EXPECT_EQ(io.close_now, !c.failure);
        // An installer start is attempted whenever the download returned a path, including the
        // refused case. An error value or a closed channel attempts none.
        EXPECT_EQ(d.installers_started.size(), c.result && *c.result ? 1u : 0u);
        if (!c.failure) {
            EXPECT_EQ(d.installers_started[0], installer);
            EXPECT_TRUE(is<UpdateState::None>(d.app->update_ui.state));
            continue;
        }
        const auto* failed = std::get_if<UpdateState::Failed>(&d.app->update_ui.state.value);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->text, *c.failure);
        // The Failed state keeps the manifest, which lets Réessayer download the same version
        // again.
        EXPECT_EQ(failed->manifest.version, "0.9.0");
        // The failure waits in the window; "Réessayer" starts a fresh download.
        ASSERT_TRUE(d.click("Réessayer"));
        ASSERT_EQ(d.downloads.size(), 2u);
        EXPECT_EQ(d.downloads[1].manifest, d.downloads[0].manifest);
        // The fresh download's counter starts at zero, not at the 500,000 of the attempt that
        // failed.
        EXPECT_EQ(d.downloads[1].received->load(), 0u);
    }
}

TEST(UpdateDownload, TheInstallerWaitsUntilNoRecordingOrJobBlocksIt)
{
    struct Case {
        const char* name;
        void (*block)(App&);
        void (*unblock)(App&);
    };
    const Case cases[] = {
        {"recording started by the user or a Zoom meeting",
         [](App& app) { app.rec_state.value = RecState::Starting{"Démarrage d'OBS…"}; },
         [](App& app) { app.rec_state.value = RecState::Finished{"/v/video.mkv"}; }},
        {"recording running", [](App& app) { app.rec_state.value = RecState::Running{}; },
         [](App& app) { app.rec_state.value = RecState::Idle{}; }},
        {"recording stopping", [](App& app) { app.rec_state.value = RecState::Stopping{}; },
         [](App& app) { app.rec_state.value = RecState::Idle{}; }},
        {"transcription", [](App& app) { app.analysis_job.handle = silent_job_handle<AnalysisEvent>(); },
         [](App& app) { app.analysis_job.handle.reset(); }},
        {"AI formatting", [](App& app) { app.summary_job.handle = silent_job_handle<SummaryEvent>(); },
         [](App& app) { app.summary_job.handle.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateDriver d;
        d.offer();
        ASSERT_TRUE(d.click("Mettre à jour maintenant"));
        ASSERT_EQ(d.downloads.size(), 1u);
        c.block(*d.app); // began while the installer was downloading
        // The download finishes with a path while the block is already in place.
        d.downloads[0].sink.send(DownloadResult{fs::path("/tmp/Morvela-installateur-0.9.0.exe")});
        // Over three frames the state stays Ready, no installer starts and the app is not told to
        // close.
        for (int n = 0; n < 3; ++n) {
            FrameIo io = d.frame();
            EXPECT_FALSE(io.close_now);
        }
        EXPECT_TRUE(d.installers_started.empty());
        EXPECT_TRUE(is<UpdateState::Ready>(d.app->update_ui.state));
        // Ready still counts as a known update.
        EXPECT_TRUE(known_update(d.app->update_ui));
        EXPECT_TRUE(d.window_shown("Mise à jour de Morvela"));

        // Closing the window changes nothing: the installer still waits.
        d.app->update_ui.window_open = false;
        d.frame();
        EXPECT_TRUE(d.installers_started.empty());

        // Once the block is lifted, the very next frame starts the installer, resets the state to
        // None and sets close_now.
        c.unblock(*d.app);
        FrameIo io = d.frame();
        EXPECT_TRUE(io.close_now);
        ASSERT_EQ(d.installers_started.size(), 1u);
        EXPECT_TRUE(is<UpdateState::None>(d.app->update_ui.state));
    }
}

TEST(UpdatePulse, TheButtonBouncesThreeTimesInTheFirstSecondsOfEachCycle)
{
    // At 0.2 s into the cycle the lift is 7.5. It is zero at 0, 0.4, 0.8 and 1.2 s and stays zero
    // through 2.99 s, so all three bounces fall in the first 1.2 s.
    EXPECT_NEAR(update_pulse_lift(0.2f), 7.5f, 1e-4);
    for (float phase : {0.0f, 0.4f, 0.8f, 1.2f, 2.0f, 2.99f})
        EXPECT_NEAR(update_pulse_lift(phase), 0.0f, 1e-4) << phase;
    // The phase is elapsed time modulo a 3-second cycle, so 3200 ms gives 0.2. 24 h plus 500 ms
    // gives 0.5, because 86,400 s divides by 3. The looser tolerance allows for float rounding at
    // the large time.
    EXPECT_NEAR(update_pulse_phase(3200ms), 0.2f, 1e-5);
    EXPECT_NEAR(update_pulse_phase(std::chrono::hours(24) + 500ms), 0.5f, 1e-2);

    UpdateDriver d;
    d.advance(3s);
    d.frame();
    d.update_checks[0].send(available("0.9.0"));
    d.advance(500ms); // phase 3.5 s → 0.5 s
    // Inside a bounce the frame asks for repaints every 16 ms. One second later, at phase 1.5 s
    // past the bounces, it asks every 250 ms.
    EXPECT_EQ(d.frame().repaint_after, 16ms);
    d.advance(1s);
    EXPECT_EQ(d.frame().repaint_after, 250ms);
}

TEST(UpdateWindowText, NotesBecomeOneBulletPerLineAndTheProgressIsBounded)
{
    // Notes are split at CRLF and each line is trimmed. Empty and whitespace-only lines are
    // dropped.
    EXPECT_EQ(release_note_lines("Enregistrement plus sûr\r\n\r\n   \r\n  Icônes nettes  \r\nfin"),
              (std::vector<std::string>{"Enregistrement plus sûr", "Icônes nettes", "fin"}));
    EXPECT_TRUE(release_note_lines("").empty());
    // The fraction is received bytes over size, clamped to 1. A zero size gives 0 with nothing
    // received and 1 otherwise.
    EXPECT_FLOAT_EQ(update_download_fraction(500, 1000), 0.5f);
    EXPECT_FLOAT_EQ(update_download_fraction(1500, 1000), 1.0f);
    EXPECT_FLOAT_EQ(update_download_fraction(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(update_download_fraction(7, 0), 1.0f);
}

// The real threads against a loopback site: a manual check finds the
// signed manifest, the window's accept downloads the installer, and the
// installer is started with the checked file.
TEST(UpdateEndToEnd, AManualCheckDownloadsAndStartsTheCheckedInstaller)
{
    HttpsTestServer server;
    TestSigningKey key;
    ScopedEnv env;
    // The URL variable is cleared so the environment cannot redirect the site, and TMPDIR points
    // at a folder made for this test.
    env.unset("MORVELA_UPDATE_URL");
    TempFolder temp;
    env.set("TMPDIR", temp.path().string());

    // The served body is 300,000 bytes. Its SHA-256 and size go into the manifest that the key
    // signs, so the downloaded file must match both.
    const std::string bytes(300'000, 'i');
    Sha256 hash;
    hash.update(bytes);
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs64";
    d.real_update_workers = true;
    // The site uses the loopback server's port, the test key and the test CA file. That lets the
    // real workers' signature and TLS checks pass.
    d.update_site->host = "127.0.0.1:" + std::to_string(server.port());
    d.update_site->public_key = key.public_key;
    d.update_site->ca_file = HttpsTestServer::ca_file();
    ManifestFields fields;
    fields.url = update_site_prefix(*d.update_site) + "Morvela-installateur-0.9.0.exe";
    fields.sha256 = sha256_hex(hash.finish());
    fields.size = bytes.size();
    fields.notes = "Corrections.";
    server.answer("/version.json", {.body = signed_manifest_json(key, fields)});
    server.answer("/Morvela-installateur-0.9.0.exe", {.body = bytes});
    d.start();

    start_manual_update_check(*d.app);
    // The real threads answer asynchronously, so each frame waits for a repaint request until the
    // check ends. Any wait longer than 30 s fails the test.
    while (d.app->update_ui.manual_check) {
        ASSERT_TRUE(d.wait_for_repaint(30s));
        d.frame();
    }
    EXPECT_EQ(d.app->update_ui.status, "Morvela 0.9.0 est disponible.");
    ASSERT_TRUE(d.click("Mettre à jour maintenant"));
    ASSERT_TRUE(is<UpdateState::Downloading>(d.app->update_ui.state));
    // Other workers (the recordings listing) may ask for frames too: draw one
    // per request until the download has ended.
    FrameIo io;
    while (is<UpdateState::Downloading>(d.app->update_ui.state)) {
        ASSERT_TRUE(d.wait_for_repaint(60s));
        io = d.frame();
    }
    EXPECT_TRUE(io.close_now);
    ASSERT_EQ(d.installers_started.size(), 1u);
    std::ifstream file(d.installers_started[0], std::ios::binary);
    // The started installer's file holds exactly the served bytes, under the file name taken from
    // the URL.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), bytes);
    EXPECT_EQ(d.installers_started[0].filename(), "Morvela-installateur-0.9.0.exe");
}
