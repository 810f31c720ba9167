// The update steps of each frame: check results, the automatic schedule, the
// installer download, the held installer and the button's pulse.
#include "app/updater/updater.h"

#include "app/app.h"
#include "app/app_steps.h"
#include "app/updater/update_window.h"

#include "text/unicode_text.h"
#include "tools/versions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <type_traits>
#include <utility>

namespace {

using namespace std::chrono_literals;

// After an answer (up to date or an update found) and after a failure.
constexpr std::chrono::seconds NEXT_CHECK_AFTER_ANSWER{21'600};
// A failed automatic check is retried after 30 minutes, an answered one after 6 hours.
constexpr std::chrono::seconds NEXT_CHECK_AFTER_FAILURE{1'800};

// Delays handed to request_repaint_after: the download's progress every 100 ms, the button's
// bounce at 16 ms, and the still part of the pulse at 250 ms.
constexpr std::chrono::milliseconds DOWNLOAD_REPAINT = 100ms;
constexpr std::chrono::milliseconds PULSE_REPAINT = 16ms;
constexpr std::chrono::milliseconds RESTING_REPAINT = 250ms;

// Each 3-second cycle starts with 1.2 s of bouncing, made of 0.4 s bounces (three of them), then
// rests 1.8 s; PULSE_HEIGHT scales the highest lift.
constexpr float PULSE_CYCLE_SECONDS = 3.0f;
constexpr float PULSE_BOUNCES_SECONDS = 1.2f;
constexpr float PULSE_BOUNCE_SECONDS = 0.4f;
constexpr float PULSE_HEIGHT = 9.0f;

const char* const NO_UPDATE_SOURCE = "Cette copie de Morvela n'a pas de source de mise à jour.";

// The check's answer once its final event has come: a check that failed,
// stopped or was cancelled reads as Failed.
std::optional<UpdateCheckResult> take_check_result(App& app, std::optional<JobHandle<UpdateCheckEvent>>& check)
{
    // Drains every waiting event and the last one decides; while no final event has come nothing
    // is returned and the handle is kept for later frames. The caller must pass a check that holds
    // a handle.
    std::optional<UpdateCheckResult> result;
    for (UpdateCheckEvent& event : take_job_events(check->events, UPDATE_CHECK_STOPPED_TEXT)) {
        if (auto* done = std::get_if<UpdateCheckEvent::Done>(&event.value))
            result = std::move(done->outcome);
        else if (auto* failed = std::get_if<UpdateCheckEvent::Failed>(&event.value))
            result = UpdateCheckResult{UpdateCheckResult::Failed{std::move(failed->text)}};
        else
            result = UpdateCheckResult{UpdateCheckResult::Failed{UPDATE_CHECK_STOPPED_TEXT}};
    }
    if (result)
        drop_job(check, app.dropped_jobs);
    return result;
}

void take_manual_check(App& app)
{
    UpdateUi& update = app.update_ui;
    if (!update.manual_check)
        return;
    std::optional<UpdateCheckResult> result = take_check_result(app, update.manual_check);
    if (!result)
        return;
    // Each answer sets the status line; only a found update opens the window, and it replaces the
    // state only when none is held, so a download or ready installer is kept.
    if (std::holds_alternative<UpdateCheckResult::UpToDate>(result->value)) {
        update.status = "Morvela est à jour (version " + std::string(APP_VERSION_TEXT) + ").";
    } else if (auto* failed = std::get_if<UpdateCheckResult::Failed>(&result->value)) {
        update.status =
            "Impossible de vérifier pour l'instant : " + failed->text + " Vérifiez votre connexion internet.";
    } else if (auto* available = std::get_if<UpdateCheckResult::Available>(&result->value)) {
        update.status = "Morvela " + available->manifest.version + " est disponible.";
        // A run offers one update: the first manifest found is kept.
        if (is<UpdateState::None>(update.state))
            update.state.value = UpdateState::Available{std::move(available->manifest)};
        update.window_open = true;
    }
}

void run_automatic_check(App& app)
{
    UpdateUi& update = app.update_ui;
    // Without an update source nothing is ever asked.
    if (!app.services.update_site)
        return;
    if (!update.auto_check) {
        // A new automatic check starts only when no update is known, no recording is active and
        // the scheduled time has come.
        if (is<UpdateState::None>(update.state) && !app.rec_state.active() && app.now() >= update.next_auto_check)
            update.auto_check = app.services.start_update_check(*app.services.update_site, app.repaint);
        return;
    }
    std::optional<UpdateCheckResult> result = take_check_result(app, update.auto_check);
    if (!result)
        return;
    if (std::holds_alternative<UpdateCheckResult::Failed>(result->value)) {
        // Silent: only the next try comes sooner.
        update.next_auto_check = app.now() + NEXT_CHECK_AFTER_FAILURE;
        return;
    }
    update.next_auto_check = app.now() + NEXT_CHECK_AFTER_ANSWER;
    auto* available = std::get_if<UpdateCheckResult::Available>(&result->value);
    // Found by itself, the update shows only through the top bar's button.
    if (available && is<UpdateState::None>(update.state))
        update.state.value = UpdateState::Available{std::move(available->manifest)};
}

void follow_download(App& app, FrameIo& frame)
{
    UpdateUi& update = app.update_ui;
    // Only a Downloading state with a live job is followed, its events drained as in
    // take_check_result, the last one deciding.
    auto* downloading = std::get_if<UpdateState::Downloading>(&update.state.value);
    if (!downloading || !update.download)
        return;
    std::optional<DownloadResult> result;
    for (UpdateDownloadEvent& event : take_job_events(update.download->events, UPDATE_DOWNLOAD_STOPPED_TEXT)) {
        if (auto* done = std::get_if<UpdateDownloadEvent::Done>(&event.value))
            result = std::move(done->outcome);
        else if (auto* failed = std::get_if<UpdateDownloadEvent::Failed>(&event.value))
            result = std::unexpected(std::move(failed->text));
        else
            result = std::unexpected(std::string(UPDATE_DOWNLOAD_STOPPED_TEXT));
    }
    if (!result) {
        frame.request_repaint_after(DOWNLOAD_REPAINT); // the progress moves
        return;
    }
    drop_job(update.download, app.dropped_jobs);
    Manifest manifest = std::move(downloading->manifest);
    update.state.value = UpdateState::None{}; // drops the counter
    // A failed download keeps the manifest beside the error text.
    if (!*result) {
        update.state.value = UpdateState::Failed{std::move(manifest), std::move(result->error())};
        return;
    }
    // Started later in this frame (start_ready_installer) unless something blocks it.
    update.state.value = UpdateState::Ready{std::move(manifest), std::move(**result)};
}

void request_pulse_repaint(App& app, FrameIo& frame)
{
    if (!is<UpdateState::Available>(app.update_ui.state))
        return;
    // A phase below 1.2 s means the button is bouncing; e.g. 4.0 s after banner_epoch gives phase
    // 1.0, so 16 ms repaints.
    const float phase = update_pulse_phase(app.now() - app.update_ui.banner_epoch);
    frame.request_repaint_after(phase < PULSE_BOUNCES_SECONDS ? PULSE_REPAINT : RESTING_REPAINT);
}

} // namespace

const Manifest* known_update(const UpdateUi& update)
{
    // Every state other than None carries a manifest; the pointer stays valid only until
    // update.state is assigned again.
    return std::visit(
        [](const auto& state) -> const Manifest* {
            if constexpr (std::is_same_v<std::decay_t<decltype(state)>, UpdateState::None>)
                return nullptr;
            else
                return &state.manifest;
        },
        update.state.value);
}

float update_pulse_phase(std::chrono::steady_clock::duration since_epoch)
{
    // Example: 7.5 s since the epoch gives 7 whole seconds plus 500,000,000 ns, 7.5 as a float,
    // and fmod(7.5, 3) = 1.5.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
    const float seconds = static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
    return std::fmod(seconds, PULSE_CYCLE_SECONDS);
}

float update_pulse_lift(float phase)
{
    // Negative, NaN or resting phases lift nothing. Otherwise a sine arch per bounce, shrinking
    // linearly to zero at 1.2 s: phase 0.2 gives (1 − 0.2/1.2) × |sin(π/2)| × 9 = 7.5, and phase
    // 0.4 gives 0, a landing.
    if (!(phase >= 0.0f && phase < PULSE_BOUNCES_SECONDS))
        return 0.0f;
    return (1.0f - phase / PULSE_BOUNCES_SECONDS) * std::fabs(std::sin(std::numbers::pi_v<float> * phase / PULSE_BOUNCE_SECONDS)) *
           PULSE_HEIGHT;
}

float update_download_fraction(uint64_t received, uint64_t size)
{
    // A size of zero counts as 1, avoiding division by zero, and the fraction is capped at 1: 50
    // of 200 gives 0.25, 5 of 0 gives 1.
    const double whole = size == 0 ? 1.0 : static_cast<double>(size);
    return static_cast<float>(std::min(1.0, static_cast<double>(received) / whole));
}

std::vector<std::string> release_note_lines(std::string_view notes)
{
    std::vector<std::string> lines;
    // Splits on LF, drops a trailing CR so CRLF notes split alike, trims white space and skips
    // empty lines: "a\r\n\n  b " gives "a" and "b".
    while (!notes.empty()) {
        const size_t end = notes.find('\n');
        std::string_view line = notes.substr(0, end);
        notes = end == std::string_view::npos ? std::string_view() : notes.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim_white_space(line);
        if (!line.empty())
            lines.emplace_back(line);
    }
    return lines;
}

void start_manual_update_check(App& app)
{
    // A running manual check is not doubled; without an update source the status says so and no
    // job starts. Starting clears the previous status line.
    if (app.update_ui.manual_check)
        return;
    if (!app.services.update_site) {
        app.update_ui.status = NO_UPDATE_SOURCE;
        return;
    }
    app.update_ui.manual_check = app.services.start_update_check(*app.services.update_site, app.repaint);
    app.update_ui.status.reset();
}

std::optional<std::string_view> update_blocking_reason(const App& app)
{
    if (app.rec_state.active())
        return "Terminez d'abord l'enregistrement en cours.";
    if (app.analysis_job.running() || app.summary_job.running())
        return "Attendez la fin de la transcription ou de la mise en forme en cours.";
    return std::nullopt;
}

void start_update_download(App& app, const Manifest& manifest, FrameIo& frame)
{
    // The received-bytes counter is shared by the download job and the Downloading state; any
    // earlier download handle is dropped before the new one is stored.
    DownloadedBytes received = std::make_shared<std::atomic<uint64_t>>(0);
    // A manifest exists only once a site's check has found it.
    drop_job(app.update_ui.download, app.dropped_jobs);
    app.update_ui.download = app.services.start_update_download(
        manifest, received, app.services.update_site.value_or(UpdateSite{}), app.repaint);
    app.update_ui.state.value = UpdateState::Downloading{std::move(received), manifest};
    frame.request_repaint_after(DOWNLOAD_REPAINT);
}

void start_ready_installer(App& app, FrameIo& frame)
{
    UpdateUi& update = app.update_ui;
    auto* ready = std::get_if<UpdateState::Ready>(&update.state.value);
    // The installer closes this program: never beside a recording or a job.
    if (!ready || update_blocking_reason(app))
        return;
    // The Ready state is moved out and replaced before the installer runs, so a failed start ends
    // in Failed and the same installer is never tried twice.
    UpdateState::Ready taken = std::move(*ready);
    update.state.value = UpdateState::None{};
    auto started = app.services.run_installer(taken.installer);
    if (started) {
        frame.close_now = true;
        return;
    }
    std::string failure = "L'installateur n'a pas pu démarrer.";
    if (app.services.update_site)
        failure += " Téléchargez la dernière version sur " + update_download_page(*app.services.update_site) + ".";
    update.state.value = UpdateState::Failed{std::move(taken.manifest), std::move(failure)};
}

void show_update_window(App& app, FrameIo& frame)
{
    // Last in the frame: whatever started a recording or a job has done so.
    start_ready_installer(app, frame);

    UpdateUi& update = app.update_ui;
    if (!update.window_open || !app.ui)
        return;
    const UpdateWindowAnswer answer = draw_update_window(*app.ui, update.state, update_blocking_reason(app));
    if (answer.close)
        update.window_open = false;
    if (answer.accepted)
        start_update_download(app, *answer.accepted, frame);
}

void run_update_steps(App& app, FrameIo& frame)
{
    take_manual_check(app);
    run_automatic_check(app);
    follow_download(app, frame);
    request_pulse_repaint(app, frame);
}
