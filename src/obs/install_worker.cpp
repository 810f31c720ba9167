/*
 * Connects an installation attempt to its two runners. install_obs_copy chooses the attempt from
 * setup.source. run_obs_install wraps the attempt in a sink that forwards to the job's progress
 * and throws ObsInstallAbandoned once progress reports no listener, which ends the attempt at its
 * next message. guarded turns every other exception into a failure text but lets that one through.
 * start_obs_install_job puts the job's cancel flag into a copy of the setup, while
 * retry_obs_install reruns the attempt after each wait and drops every message.
 */
#include "obs/install_worker.h"

// g++ 12 at -O2 reports the variant moved through the sink's std::function
// as possibly uninitialised, a known false positive of its variant support
// (the event is always constructed before it is sent).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "obs/install_download.h"
#include "obs/install_system_copy.h"

#include <exception>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string unexpected_failure_text(const char* what)
{
    return std::string("Erreur inattendue pendant l'installation d'OBS : ") + what;
}

// The attempt, with its unexpected exceptions turned into its failure text.
// ObsInstallAbandoned passes through: it is no failure but the end of the
// listener.
std::expected<ObsInstallOutcome, std::string> guarded(const ObsInstallAttempt& attempt, const ObsInstallSink& sink)
{
    try {
        return attempt(sink);
    } catch (const ObsInstallAbandoned&) {
        throw;
    } catch (const std::exception& exception) {
        return std::unexpected(unexpected_failure_text(exception.what()));
    } catch (...) {
        return std::unexpected(unexpected_failure_text("erreur inconnue"));
    }
}

} // namespace

std::expected<ObsInstallOutcome, std::string> install_obs_copy(const fs::path& data_dir, const ObsInstallSink& sink,
                                                               const ObsInstallSetup& setup)
{
    // Only StandardInstallation returns inside the switch; ReleaseArchive, and any value the
    // switch does not name, reaches the archive download after it.
    switch (setup.source) {
    case ObsCopySource::StandardInstallation:
        return copy_standard_obs(data_dir, sink, setup);
    case ObsCopySource::ReleaseArchive:
        break;
    }
    return install_latest_obs(data_dir, sink, setup);
}

void drop_obs_install_event(ObsInstallEvent event)
{
    (void)event;
}

std::expected<ObsInstallOutcome, std::string> run_obs_install(const JobProgress<ObsInstallEvent>& progress,
                                                              const ObsInstallAttempt& attempt)
{
    // The sink captures progress by reference and is used only during this call.
    const ObsInstallSink sink = [&](ObsInstallEvent event) {
        if (!progress(std::move(event)))
            throw ObsInstallAbandoned{};
    };
    try {
        // Started is sent inside the try, so when the window is already gone the run stops here
        // and the attempt never starts.
        sink(ObsInstallEvent{ObsInstallEvent::Started{}});
        return guarded(attempt, sink);
    } catch (const ObsInstallAbandoned&) {
        return window_gone_stop();
    }
}

JobHandle<ObsInstallEvent> start_obs_install_attempt(RepaintHandle repaint, ObsInstallJobAttempt attempt)
{
    return start_job<ObsInstallEvent>(
        std::move(repaint), unexpected_failure_text("erreur inconnue"),
        [attempt = std::move(attempt)](const CancelFlag& cancel, const JobProgress<ObsInstallEvent>& progress) {
            return run_obs_install(progress, [&](const ObsInstallSink& sink) { return attempt(sink, cancel); });
        });
}

JobHandle<ObsInstallEvent> start_obs_install_job(fs::path data_dir, RepaintHandle repaint, ObsInstallSetup setup)
{
    return start_obs_install_attempt(std::move(repaint), [data_dir = std::move(data_dir), setup = std::move(setup)](
                                                             const ObsInstallSink& sink, const CancelFlag& cancel) {
        // The captured setup is const inside the lambda, so the cancel flag is set on a per-run
        // copy.
        ObsInstallSetup with_cancel = setup;
        with_cancel.cancel = cancel;
        return install_obs_copy(data_dir, sink, with_cancel);
    });
}

std::expected<ObsInstallOutcome, std::string> install_obs_with_retries(const fs::path& data_dir,
                                                                       const ObsInstallSetup& setup,
                                                                       const ObsInstallRetryWaits& waits)
{
    return retry_obs_install([&](const ObsInstallSink& sink) { return install_obs_copy(data_dir, sink, setup); },
                             waits);
}

std::expected<ObsInstallOutcome, std::string> retry_obs_install(const ObsInstallAttempt& attempt,
                                                                const ObsInstallRetryWaits& waits)
{
    // This sink never throws, so ObsInstallAbandoned cannot arise in these attempts.
    const ObsInstallSink sink = drop_obs_install_event;
    auto result = guarded(attempt, sink);
    // One attempt, then one more after each wait until a success: with four waits that makes up to
    // five attempts and 4+8+16+30 = 58 s of waiting.
    for (std::chrono::milliseconds wait : waits) {
        if (result)
            break;
        std::this_thread::sleep_for(wait);
        // The result of the last attempt is returned as it is, success or failure.
        result = guarded(attempt, sink);
    }
    return result;
}
