// Running an OBS installation: on a thread of its own for the window, or on
// the caller's thread with retries for the OBS-installation mode.
//
//     Receiver<ObsInstallEvent> events = start_obs_install(*data_dir(), repaint);
//     // each frame:
//     while (auto event = events.try_receive()) ... until Finished
//
//     auto outcome = install_obs_with_retries(*data_dir());   // blocks, up to 58 s of waits
//
// Either way the copy comes the way this system provides it
// (platform/obs_install.h): OBS's release archive where one exists, the
// installed OBS elsewhere.
#pragma once

#include "obs/install_types.h"
#include "sync/channel.h"
#include "sync/event_sink.h"

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

// One installation attempt, by the setup's source: install_latest_obs or
// copy_standard_obs.
[[nodiscard]] std::expected<ObsInstallOutcome, std::string> install_obs_copy(const std::filesystem::path& data_dir,
                                                                             const ObsInstallSink& sink,
                                                                             const ObsInstallSetup& setup = {});

// Thrown by send_install_event when the window no longer listens: the
// worker then ends where it stands (its working files are swept by a later
// clean_obs_folder).
struct ObsInstallAbandoned {};

// Sends the message through the sink (which asks the window for a repaint).
// Throws ObsInstallAbandoned when the receiver is gone.
void send_install_event(const EventSink<ObsInstallEvent>& sink, ObsInstallEvent event);

// The sink of the OBS-installation mode: drops the message.
void drop_obs_install_event(ObsInstallEvent event);

// One installation attempt as the worker and the retries run it.
using ObsInstallAttempt = std::function<std::expected<ObsInstallOutcome, std::string>(const ObsInstallSink&)>;

// The worker thread's body: Started, the installation's Progress and
// Extracting messages, Done or Failed, then Finished. One attempt, no retry.
// Done or Failed and Finished are sent whatever happens inside the
// installation, an unexpected exception included, so the window never waits
// for an end that does not come.
void obs_install_worker(Sender<ObsInstallEvent> events, std::filesystem::path data_dir, RepaintHandle repaint,
                        ObsInstallSetup setup = {});

// The same body around any attempt.
void run_obs_install_worker(const Sender<ObsInstallEvent>& events, const RepaintHandle& repaint,
                            const ObsInstallAttempt& attempt);

// Starts the worker on a detached thread and gives the window's end of its
// channel. The thread ends after Finished, or at its next message once the
// receiver is dropped.
Receiver<ObsInstallEvent> start_obs_install(std::filesystem::path data_dir, RepaintHandle repaint,
                                            ObsInstallSetup setup = {});

// The waits before attempts 2 to 5.
using ObsInstallRetryWaits = std::array<std::chrono::milliseconds, 4>;
inline constexpr ObsInstallRetryWaits OBS_INSTALL_RETRY_WAITS = {
    std::chrono::seconds(4), std::chrono::seconds(8), std::chrono::seconds(16), std::chrono::seconds(30)};

// Up to five attempts on the calling thread, dropping every message; the
// first success is returned, else the last attempt's text. Every failure is
// retried alike.
[[nodiscard]] std::expected<ObsInstallOutcome, std::string> install_obs_with_retries(
    const std::filesystem::path& data_dir, const ObsInstallSetup& setup = {},
    const ObsInstallRetryWaits& waits = OBS_INSTALL_RETRY_WAITS);

// The same loop around any attempt.
[[nodiscard]] std::expected<ObsInstallOutcome, std::string> retry_obs_install(const ObsInstallAttempt& attempt,
                                                                              const ObsInstallRetryWaits& waits);
