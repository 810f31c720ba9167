#include "obs/install_worker.h"

// g++ 12 at -O2 reports the variant moved through the sink's std::function
// as possibly uninitialised, a known false positive of its variant support
// (the event is always constructed before it is sent).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "obs/install_download.h"
#include "obs/install_system_copy.h"

#include <exception>
#include <thread>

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
    switch (setup.source) {
    case ObsCopySource::StandardInstallation:
        return copy_standard_obs(data_dir, sink, setup);
    case ObsCopySource::ReleaseArchive:
        break;
    }
    return install_latest_obs(data_dir, sink, setup);
}

void send_install_event(const EventSink<ObsInstallEvent>& sink, ObsInstallEvent event)
{
    if (!sink.send(std::move(event)))
        throw ObsInstallAbandoned{};
}

void drop_obs_install_event(ObsInstallEvent event)
{
    (void)event;
}

void obs_install_worker(Sender<ObsInstallEvent> events, fs::path data_dir, RepaintHandle repaint,
                        ObsInstallSetup setup)
{
    run_obs_install_worker(events, repaint, [&](const ObsInstallSink& sink) {
        return install_obs_copy(data_dir, sink, setup);
    });
}

void run_obs_install_worker(const Sender<ObsInstallEvent>& events, const RepaintHandle& repaint,
                            const ObsInstallAttempt& attempt)
{
    EventSink<ObsInstallEvent> events_sink{events, repaint};
    ObsInstallSink sink = [&](ObsInstallEvent event) { send_install_event(events_sink, std::move(event)); };
    try {
        sink(ObsInstallEvent{ObsInstallEvent::Started{}});
        auto outcome = guarded(attempt, sink);
        if (outcome)
            sink(ObsInstallEvent{ObsInstallEvent::Done{std::move(*outcome)}});
        else
            sink(ObsInstallEvent{ObsInstallEvent::Failed{std::move(outcome.error())}});
        sink(ObsInstallEvent{ObsInstallEvent::Finished{}});
    } catch (const ObsInstallAbandoned&) {
        // Nobody listens any more: stop here.
    } catch (...) {
        // Only the channel itself can fail here (no memory for a message); a
        // thread must not end the process for that, and the window must
        // still learn that the installation is over.
        try {
            sink(ObsInstallEvent{ObsInstallEvent::Finished{}});
        } catch (...) {
        }
    }
}

Receiver<ObsInstallEvent> start_obs_install(fs::path data_dir, RepaintHandle repaint, ObsInstallSetup setup)
{
    auto [sender, receiver] = make_channel<ObsInstallEvent>();
    std::thread(obs_install_worker, std::move(sender), std::move(data_dir), std::move(repaint), std::move(setup))
        .detach();
    return std::move(receiver);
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
    const ObsInstallSink sink = drop_obs_install_event;
    auto result = guarded(attempt, sink);
    for (std::chrono::milliseconds wait : waits) {
        if (result)
            break;
        std::this_thread::sleep_for(wait);
        result = guarded(attempt, sink);
    }
    return result;
}
