#include "recorder/loop.h"

#include "obs/copy_layout.h"
#include "obs/process.h"
#include "obs/ws_requests.h"
#include "recorder/readiness.h"

#include <cmath>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* obs_stopped_by_itself_text =
    "OBS a arrêté l'enregistrement de lui-même. Vérifiez le fichier de la session.";
constexpr const char* obs_killed_notice = "OBS n'a pas répondu à la fermeture et a été arrêté.";

// Keeps the highest level heard; a NaN never hides a level.
void fold_level(std::optional<float>& maximum, const std::optional<float>& level)
{
    if (!level)
        return;
    if (!maximum || *level > *maximum || (std::isnan(*maximum) && !std::isnan(*level)))
        maximum = level;
}

void fold_levels(InputLevels& maxima, const InputLevels& levels)
{
    fold_level(maxima.desktop, levels.desktop);
    fold_level(maxima.mic, levels.mic);
    fold_level(maxima.app, levels.app);
}

// The level an input's report gives: the first report, or a later one that
// is a number and not lower.
void keep_highest(std::optional<float>& level, float reported)
{
    if (!level || (!std::isnan(reported) && !(reported < *level)))
        level = reported;
}

uint64_t count_markers(const SessionRecord& record, MarkerKind kind)
{
    uint64_t count = 0;
    for (const Marker& marker : record.markers)
        if (marker.kind == kind)
            ++count;
    return count;
}

// The session file is the record of what happened; a failed rewrite along
// the way must not end a recording, so only the final write is checked.
void rewrite_session_file(const RecordingRun& run)
{
    (void)write_session_file_at(run.session_file, run.record);
}

// Ends the recording as lost: the session interrupted, the connection gone.
void mark_interrupted(RecordingRun& run)
{
    run.record.state = SessionState::Interrupted;
    rewrite_session_file(run);
    run.client = ObsClient{};
}

std::expected<void, std::string> stop_sequence(RecordingRun& run, const RecorderEventSink& sink,
                                               const RecorderOptions& options)
{
    const RecorderLimits& limits = options.limits;
    sink.send(RecorderEvent{RecorderEvent::Stopping{}});

    std::optional<ObsError> stop_error;
    std::string video;
    auto stopped = obs_ws_stop_record(run.client);
    if (!stopped) {
        stop_error = stopped.error();
    } else {
        auto confirmed = obs_ws_wait_stopped(run.client, limits.wait_stopped);
        if (!confirmed)
            stop_error = confirmed.error();
        else
            video = stopped->value_or(*confirmed);
    }

    run.client = ObsClient{};
    ObsCloseOutcome closed = close_obs(run.obs_exe, limits.close_after_recording);

    if (stop_error) {
        run.record.state = SessionState::Interrupted;
        rewrite_session_file(run);
        return std::unexpected("L'arrêt de l'enregistrement a échoué : " + obs_error_text(*stop_error));
    }

    const fs::path video_path(video);
    run.record.state = SessionState::Finished;
    std::string file_name = video_path.filename().string();
    run.record.file = file_name.empty() ? std::nullopt : std::optional<std::string>(file_name);
    if (closed == ObsCloseOutcome::Killed)
        run.record.warnings.emplace_back(obs_killed_notice);
    if (auto written = write_session_file_at(run.session_file, run.record); !written)
        return std::unexpected(written.error());
    if (!run.record.markers.empty())
        (void)write_markers_file(video_path, run.record); // the session file holds the markers anyway
    sink.send(RecorderEvent{RecorderEvent::Finished{video_path}});
    return {};
}

// The record status; after a failure, one new connection (OBS may only have
// dropped the old one) and one more request.
std::expected<RecordStatus, ObsError> record_status_with_reconnect(RecordingRun& run,
                                                                   const RecorderOptions& options)
{
    auto status = obs_ws_record_status(run.client);
    if (status)
        return status;
    // A connection that failed a request may be half-broken (a late answer
    // could still arrive on it): close it before opening the new one.
    run.client = ObsClient{};
    auto again = connect_obs_with_retry(run.ws_password, options.limits.connect_at_resume, options);
    if (!again)
        return std::unexpected(again.error());
    run.client = std::move(*again);
    return obs_ws_record_status(run.client);
}

} // namespace

Quality quality_from_word(std::string_view word)
{
    if (word == "economique")
        return Quality::Economique;
    if (word == "haute")
        return Quality::Haute;
    return Quality::Standard;
}

std::expected<ObsClient, ObsError> connect_obs_with_retry(const std::string& password, milliseconds limit,
                                                          const RecorderOptions& options)
{
    const auto start = Clock::now();
    while (true) {
        auto client = obs_ws_connect(options.obs_port, password, obs_ws_event_mask, options.limits.obs);
        if (client)
            return client;
        if (!client.error().is<ObsError::Connect>() || Clock::now() - start >= limit)
            return std::unexpected(client.error());
        std::this_thread::sleep_for(options.limits.connect_retry_pause);
    }
}

InputLevels read_input_levels(ObsClient& client)
{
    InputLevels levels;
    for (const ObsEvent& event : obs_ws_take_events(client)) {
        const auto* meters = std::get_if<ObsEvent::InputVolumeMeters>(&event.value);
        if (!meters)
            continue;
        for (const InputMeter& input : meters->inputs) {
            if (input.input_name == DESKTOP_AUDIO_INPUT)
                keep_highest(levels.desktop, input.level_db);
            else if (input.input_name == MICROPHONE_INPUT)
                keep_highest(levels.mic, input.level_db);
            else if (input.input_name == APP_AUDIO_INPUT)
                keep_highest(levels.app, input.level_db);
        }
    }
    return levels;
}

std::expected<void, std::string> recording_loop(RecordingRun run, Receiver<RecorderCommand>& commands,
                                                const RecorderEventSink& sink, const RecorderOptions& options)
{
    const RecorderLimits& limits = options.limits;
    // The first pass already ends in a status tick.
    Clock::time_point last_tick = Clock::now() - limits.status_tick;
    milliseconds elapsed{0};
    uint8_t inactive_ticks = 0;
    InputLevels maxima;
    HealthTracker tracker;
    const double bytes_per_second = recording_bytes_per_second(run.quality);

    while (true) {
        const auto at_ms = static_cast<uint64_t>(elapsed.count());

        RecorderCommand command;
        ReceiveStatus received = commands.poll(command);
        // The window gone counts as Stop: the session is finished, not abandoned.
        const bool stop = received == ReceiveStatus::Closed ||
                          (received == ReceiveStatus::Value && command.is<RecorderCommand::Stop>());
        if (stop)
            return stop_sequence(run, sink, options);
        if (received == ReceiveStatus::Value &&
            (command.is<RecorderCommand::MarkerMoment>() || command.is<RecorderCommand::MarkerGuest>())) {
            MarkerKind kind = command.is<RecorderCommand::MarkerMoment>() ? MarkerKind::Moment : MarkerKind::Guest;
            run.record.markers.push_back(Marker{at_ms, kind});
            rewrite_session_file(run);
            sink.send(RecorderEvent{RecorderEvent::MarkerAdded{
                                          elapsed, count_markers(run.record, kind), kind}});
        }
        // A Start or Resume during a recording is dropped: one recording at a time.

        if (!obs_ws_pump_events(run.client, limits.pump))
            std::this_thread::sleep_for(limits.pump_error_pause);

        InputLevels levels = read_input_levels(run.client);
        if (levels.any()) {
            fold_levels(maxima, levels);
            sink.send(RecorderEvent{RecorderEvent::Levels{levels}});
        }

        if (Clock::now() - last_tick < limits.status_tick)
            continue;
        last_tick = Clock::now();

        auto status = record_status_with_reconnect(run, options);
        if (!status) {
            mark_interrupted(run);
            return std::unexpected(obs_error_text(status.error()) + " L'enregistrement continue peut-être dans OBS.");
        }
        if (!status->output_active) {
            if (inactive_ticks >= 2) {
                mark_interrupted(run);
                // Nothing is left to protect, and an OBS left in the notification
                // area would refuse every later start.
                (void)close_obs(run.obs_exe, limits.close_after_recording);
                return std::unexpected(obs_stopped_by_itself_text);
            }
            ++inactive_ticks;
            continue;
        }

        fold_levels(maxima, read_input_levels(run.client));
        elapsed = milliseconds(static_cast<int64_t>(status->output_duration_ms));
        HealthSample sample{
            .free_disk = free_disk_bytes(run.folder),
            .desktop = maxima.desktop,
            .mic = maxima.mic,
            .bytes = status->output_bytes,
            .bytes_per_second = bytes_per_second,
        };
        RecordingStatus report{
            .warnings = check_recording_health(tracker, elapsed, sample),
            .levels = maxima,
            .elapsed = elapsed,
            .bytes = status->output_bytes,
        };
        sink.send(RecorderEvent{RecorderEvent::Status{std::move(report)}});
        if (run.max_duration && elapsed >= *run.max_duration)
            return stop_sequence(run, sink, options);
        inactive_ticks = 0;
        maxima = InputLevels{};
    }
}
