/*
 * Tests the background job around an OBS installation. start_obs_install_attempt runs an attempt
 * on its own thread and sends Started first. After the attempt's own messages it sends Done,
 * Failed or Cancelled, and a thrown exception becomes a Failed text. retry_obs_install repeats a
 * failing attempt with given waits. start_obs_install_job downloads and unpacks a release from an
 * HTTPS test server. events_of drains a job's channel until it stops giving values, then waits for
 * the thread to end.
 */
#include "obs/install_worker.h"

#include "obs/install_download.h"
#include "obs/install_lookup.h"
#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <future>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<ObsInstallEvent>;

// Every expected sequence in this file begins with this message.
const ObsInstallEvent STARTED{ObsInstallEvent::Started{}};

// Every message of a job up to the closing of its channel.
Events events_of(JobHandle<ObsInstallEvent>& job)
{
    Events events;
    ObsInstallEvent event;
    // The loop ends when the channel is closed or after 30 s without a message, so a stuck job
    // fails the test instead of hanging it.
    while (job.events.receive_for(event, 30s) == ReceiveStatus::Value)
        events.push_back(std::move(event));
    // The thread must end within 10 s after its messages stop.
    EXPECT_TRUE(job.thread.wait_for(10s));
    return events;
}

// Runs the attempt as the window's job and gives every message it sent.
Events run_worker(const ObsInstallAttempt& attempt)
{
    JobHandle<ObsInstallEvent> job = start_obs_install_attempt(
        RepaintHandle(), [&attempt](const ObsInstallSink& sink, const CancelFlag&) { return attempt(sink); });
    return events_of(job);
}

std::string digest_of(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    // This matches the "digest" field format of a release asset: "sha256:" followed by the hex
    // hash.
    return "sha256:" + sha256_hex(hash.finish());
}

} // namespace

TEST(ObsInstallWorker, SendsItsFinalMessagesWhateverTheAttemptDoes)
{
    EXPECT_EQ(run_worker([](const ObsInstallSink&) { return ObsInstallOutcome{"31.1.2", false}; }),
              (Events{STARTED, {ObsInstallEvent::Done{{"31.1.2", false}}}}));

    EXPECT_EQ(run_worker([](const ObsInstallSink&) -> std::expected<ObsInstallOutcome, std::string> {
                  return std::unexpected("refusé");
              }),
              (Events{STARTED, {ObsInstallEvent::Failed{"refusé"}}}));

    EXPECT_EQ(run_worker([](const ObsInstallSink& sink) -> std::expected<ObsInstallOutcome, std::string> {
                  sink({ObsInstallEvent::Extracting{"31.1.2"}});
                  // A message sent before the throw is kept. The exception's text then follows the
                  // fixed French prefix, and a non-standard exception such as 42 becomes "erreur
                  // inconnue".
                  throw std::runtime_error("disque plein");
              }),
              (Events{STARTED,
                      {ObsInstallEvent::Extracting{"31.1.2"}},
                      {ObsInstallEvent::Failed{"Erreur inattendue pendant l'installation d'OBS : disque plein"}}}));

    EXPECT_EQ(run_worker([](const ObsInstallSink&) -> std::expected<ObsInstallOutcome, std::string> { throw 42; }),
              (Events{STARTED,
                      {ObsInstallEvent::Failed{"Erreur inattendue pendant l'installation d'OBS : erreur inconnue"}}}));
}

TEST(ObsInstallWorker, StopsAtItsNextMessageOnceNobodyListens)
{
    std::promise<void> window_gone;
    std::atomic<int> steps_after_drop = 0;
    JobHandle<ObsInstallEvent> job = start_obs_install_attempt(
        RepaintHandle(), [&](const ObsInstallSink& sink, const CancelFlag&) {
            // The attempt waits until the listener has closed the channel, so its first sink call
            // has nobody to receive it.
            window_gone.get_future().wait();
            sink({ObsInstallEvent::Progress{{"31.1.2", 2, 3}}});
            // The test asserts this count stays 0: once the channel is closed, the sink call does
            // not return to the attempt.
            ++steps_after_drop;
            return ObsInstallOutcome{"31.1.2", true};
        });
    // The channel is closed before the attempt is released, so the attempt only sends after the
    // listener is gone.
    job.events.close();
    window_gone.set_value();
    EXPECT_TRUE(job.thread.wait_for(10s));
    EXPECT_EQ(steps_after_drop, 0);
}

TEST(ObsInstallWorker, TheJobsFlagReachesTheInstallationAndEndsItCancelled)
{
    JobHandle<ObsInstallEvent> job = start_obs_install_attempt(
        RepaintHandle(), [](const ObsInstallSink&, const CancelFlag& cancel) -> std::expected<ObsInstallOutcome, std::string> {
            // The attempt blocks until the job's flag is raised.
            cancel.wait_raised();
            return std::unexpected("arrêtée par la sortie");
        });
    job.cancel.raise();
    // The attempt's own error text does not appear, because a raised flag turns the end into
    // Cancelled.
    EXPECT_EQ(events_of(job), (Events{STARTED, {ObsInstallEvent::Cancelled{}}}));
}

TEST(ObsInstallRetries, WaitsBetweenAttemptsAndKeepsTheLastText)
{
    // Four waits allow five attempts, and waits[i-1] separates attempt i-1 from attempt i, so the
    // second attempt comes at least 20 ms after the first.
    const ObsInstallRetryWaits waits = {20ms, 40ms, 60ms, 80ms};
    std::vector<std::chrono::steady_clock::time_point> attempts;
    auto failing = [&](const ObsInstallSink&) -> std::expected<ObsInstallOutcome, std::string> {
        attempts.push_back(std::chrono::steady_clock::now());
        return std::unexpected("échec " + std::to_string(attempts.size()));
    };
    auto result = retry_obs_install(failing, waits);
    ASSERT_FALSE(result);
    // Only the last attempt's error text is returned.
    EXPECT_EQ(result.error(), "échec 5");
    ASSERT_EQ(attempts.size(), 5u);
    for (size_t i = 1; i < attempts.size(); ++i)
        EXPECT_GE(attempts[i] - attempts[i - 1], waits[i - 1]) << i;

    attempts.clear();
    auto second_works = [&](const ObsInstallSink& sink) -> std::expected<ObsInstallOutcome, std::string> {
        attempts.push_back(std::chrono::steady_clock::now());
        sink({ObsInstallEvent::Extracting{"x"}}); // dropped
        // A thrown exception counts as a failed attempt and is retried. The second attempt
        // succeeds after the first wait.
        if (attempts.size() == 1)
            throw std::runtime_error("aïe");
        return ObsInstallOutcome{"31.1.2", true};
    };
    auto recovered = retry_obs_install(second_works, waits);
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(*recovered, (ObsInstallOutcome{"31.1.2", true}));
    EXPECT_EQ(attempts.size(), 2u);
}

TEST(ObsInstallWorker, RunsADownloadInstallationFromStartToFinish)
{
    HttpsTestServer server;
    TempFolder temp;
    const std::string exe = "bin/64bit/" + std::string(obs_executable_file_name());
    std::string archive = zip_bytes({{exe, std::string(3 * 1024 * 1024, 'e'), true}});
    const std::string name = "OBS-Studio-31.1.2-Windows-x64.zip";
    // The release names one asset whose size and digest must match the archive bytes the server
    // returns.
    nlohmann::json release = {{"tag_name", "31.1.2"},
                              {"assets",
                               {{{"name", name},
                                 {"browser_download_url", server.url("/d/" + name)},
                                 {"size", archive.size()},
                                 {"digest", digest_of(archive)}}}}};
    server.answer(std::string(OBS_RELEASE_PATH), {.body = release.dump()});
    server.answer("/d/" + name, {.body = archive});

    ObsInstallSetup setup;
    setup.source = ObsCopySource::ReleaseArchive;
    // The server's addresses send both the release query and the download to the local test
    // server.
    setup.addresses = server.addresses();

    JobHandle<ObsInstallEvent> job = start_obs_install_job(temp.path(), RepaintHandle(), setup);
    const Events events = events_of(job);

    const uint64_t size = archive.size();
    Events expected{STARTED};
    // One Progress is expected for each whole MiB below the total, then one at exactly the total.
    // A 2.5 MiB archive would give 1 MiB, 2 MiB and 2.5 MiB.
    for (uint64_t done = 1024 * 1024; done < size; done += 1024 * 1024)
        expected.push_back({ObsInstallEvent::Progress{{"31.1.2", done, size}}});
    expected.push_back({ObsInstallEvent::Progress{{"31.1.2", size, size}}});
    expected.push_back({ObsInstallEvent::Extracting{"31.1.2"}});
    expected.push_back({ObsInstallEvent::Done{{"31.1.2", true}}});
    EXPECT_EQ(events, expected);
    // The given folder acts as the data folder, so the copy lands in obs/31.1.2 inside it.
    EXPECT_TRUE(fs::exists(obs_exe_path(temp.path() / "obs" / "31.1.2")));

    // Installed already: two messages.
    JobHandle<ObsInstallEvent> again = start_obs_install_job(temp.path(), RepaintHandle(), setup);
    // The copy exists already, so the job finishes with no download, no Extracting, and Done
    // reporting false.
    EXPECT_EQ(events_of(again), (Events{STARTED, {ObsInstallEvent::Done{{"31.1.2", false}}}}));
}
