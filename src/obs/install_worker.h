// Running an OBS installation: as a job for the window, or on the caller's
// thread with retries for the OBS-installation mode.
//
//     JobHandle<ObsInstallEvent> job = start_obs_install_job(*data_dir(), repaint);
//     // each frame: take_job_events(job.events, ...) until Done, Failed or Cancelled
//
//     auto outcome = install_obs_with_retries(*data_dir());   // blocks, up to 58 s of waits
//
// Either way the copy comes the way this system provides it
// (platform/obs_install.h): OBS's release archive where one exists, the
// installed OBS elsewhere.
#pragma once

#include "obs/install_types.h"
#include "sync/job_handle.h"
#include "sync/repaint.h"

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

// Thrown by the job's sink when the window no longer listens: the
// installation then ends where it stands (its working files are swept by a
// later clean_obs_folder).
struct ObsInstallAbandoned {};

// The sink of the OBS-installation mode: drops the message.
void drop_obs_install_event(ObsInstallEvent event);

// One installation attempt as the worker and the retries run it.
using ObsInstallAttempt = std::function<std::expected<ObsInstallOutcome, std::string>(const ObsInstallSink&)>;

// The job's body: Started, then the attempt with its Progress and Extracting
// messages; its outcome, or its failure sentence (an unexpected exception
// included). It stops at its next message once the window no longer listens.
[[nodiscard]] std::expected<ObsInstallOutcome, std::string> run_obs_install(
    const JobProgress<ObsInstallEvent>& progress, const ObsInstallAttempt& attempt);

// One attempt, no retry, as a job whose cancel flag (raised at the program's
// exit) ends the installation's requests: Started, Progress and Extracting,
// then Done, Failed or Cancelled.
JobHandle<ObsInstallEvent> start_obs_install_job(std::filesystem::path data_dir, RepaintHandle repaint,
                                                 ObsInstallSetup setup = {});

// The same job around any attempt, which gets the job's cancel flag.
using ObsInstallJobAttempt =
    std::function<std::expected<ObsInstallOutcome, std::string>(const ObsInstallSink&, const CancelFlag&)>;
JobHandle<ObsInstallEvent> start_obs_install_attempt(RepaintHandle repaint, ObsInstallJobAttempt attempt);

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
