#include "recorder/loop.h"

#include "obs/copy_layout.h"
#include "obs/obs_instance.h"
#include "obs/ws_requests.h"
#include "recorder/readiness.h"
#include "session/video_files.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* obs_stopped_by_itself_text =
    "OBS a arrêté l'enregistrement de lui-même. Vérifiez le fichier de la session.";
// Followed by the full disk's text.
constexpr const char* obs_stopped_for_disk_text = "OBS a arrêté l'enregistrement de lui-même.";

std::string obs_closed_text(const fs::path& folder)
{
    return "OBS s'est fermé pendant l'enregistrement. La vidéo enregistrée jusque-là est dans " + folder.string() +
           ".";
}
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

// The video's time at `instant`; 0 before the video began.
milliseconds video_time_at(const RecordingRun& run, Clock::time_point instant)
{
    if (instant <= run.video_start)
        return milliseconds{0};
    return std::chrono::duration_cast<milliseconds>(instant - run.video_start);
}

// The session file is the record of what happened; a failed rewrite along
// the way must not end a recording. It is tried again at the next tick and
// at the end, so a marker the window was told about is not lost.
void rewrite_session_file(RecordingRun& run)
{
    if (write_session_file_at(run.session_file, run.record))
        run.markers_in_file = run.record.markers.size();
}

bool file_behind(const RecordingRun& run)
{
    return run.markers_in_file < run.record.markers.size();
}

std::string disk_full_text(const fs::path& folder)
{
    return "Le disque est plein : libérez de la place sur le disque du dossier " + folder.string() + ".";
}

// The markers the session file lacks: "Les repères n'ont pas pu être
// enregistrés : Moment important à 00:03:10, …."
std::string lost_markers_text(const RecordingRun& run)
{
    std::string text = "Les repères n'ont pas pu être enregistrés : ";
    for (size_t i = run.markers_in_file; i < run.record.markers.size(); ++i) {
        if (i > run.markers_in_file)
            text += ", ";
        text += marker_label(run.record.markers[i].kind);
        text += " à " + marker_time_text(run.record.markers[i].at_ms);
    }
    return text + ".";
}

// When the markers file is written at the end.
enum class MarkersFile {
    Always,       // a finished recording: beside its video
    WhenUnsaved,  // otherwise only to save markers the session file could not take
};

// Writes the record as it ends, and the markers file as `when` says. Gives
// nothing when the session file was written; otherwise the write's text,
// followed by where the markers went or, when they could not be saved
// anywhere, the list of them.
std::optional<std::string> save_final_record(RecordingRun& run, const fs::path& markers_file, MarkersFile when)
{
    auto written = write_session_file_at(run.session_file, run.record);
    const bool markers_wanted = !run.record.markers.empty() && (when == MarkersFile::Always || !written);
    const bool markers_saved = markers_wanted && write_markers_file_at(markers_file, run.record).has_value();
    if (written) {
        run.markers_in_file = run.record.markers.size();
        return std::nullopt;
    }
    std::string text = written.error();
    if (markers_saved)
        text += " Les repères sont dans " + markers_file.string() + ".";
    else if (file_behind(run))
        text += " " + lost_markers_text(run);
    return text;
}

// Ends the recording as lost: the connection gone, the session interrupted.
// Gives the failure text: `text`, the full disk when it was nearly full at
// the last tick, and what became of the session file if it could not be
// written (the markers then go where the video's markers file would be).
std::string end_interrupted(RecordingRun& run, std::string text, bool low_disk)
{
    run.client = ObsClient{};
    run.record.state = SessionState::Interrupted;
    if (low_disk)
        text += " " + disk_full_text(run.folder);
    const fs::path markers_file = video_files_of_stem(run.folder, run.record.name).markers_csv;
    if (auto unsaved = save_final_record(run, markers_file, MarkersFile::WhenUnsaved))
        text += " " + *unsaved;
    return text;
}

std::expected<void, std::string> stop_sequence(RecordingRun& run, bool low_disk, const RecorderEventSink& sink,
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

    if (stop_error)
        return std::unexpected(
            end_interrupted(run, "L'arrêt de l'enregistrement a échoué : " + obs_error_text(*stop_error), low_disk));

    const fs::path video_path(video);
    run.record.state = SessionState::Finished;
    std::string file_name = video_path.filename().string();
    run.record.file = file_name.empty() ? std::nullopt : std::optional<std::string>(file_name);
    if (closed == ObsCloseOutcome::Killed)
        run.record.warnings.emplace_back(obs_killed_notice);
    // The markers file is written even when the session file cannot be: it
    // then holds the only copy of the markers.
    if (auto unsaved = save_final_record(run, video_files(video_path).markers_csv, MarkersFile::Always))
        return std::unexpected(*unsaved);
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
    // Waiting for OBS to answer again is worth it only while it runs.
    auto obs_runs = [&run] { return find_obs_process(run.obs_exe).has_value(); };
    if (!obs_runs())
        return std::unexpected(status.error());
    auto again = connect_obs_with_retry(run.ws_password, options.limits.connect_at_resume, options, obs_runs);
    if (!again)
        return std::unexpected(again.error());
    run.client = std::move(*again);
    return obs_ws_record_status(run.client);
}

} // namespace

std::expected<ObsClient, ObsError> connect_obs_with_retry(const std::string& password, milliseconds limit,
                                                          const RecorderOptions& options,
                                                          const std::function<bool()>& worth_retrying)
{
    const auto start = Clock::now();
    while (true) {
        auto client = obs_ws_connect(options.obs_port, password, obs_ws_event_mask, options.limits.obs);
        if (client)
            return client;
        if (!is<ObsError::Connect>(client.error()) || Clock::now() - start >= limit ||
            (worth_retrying && !worth_retrying()))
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
    uint8_t inactive_ticks = 0;
    bool low_disk = false; // LowDisk at the last active tick
    InputLevels maxima;
    HealthTracker tracker;
    const double bytes_per_second = recording_bytes_per_second(run.quality);

    while (true) {
        RecorderCommand command;
        ReceiveStatus received = commands.poll(command);
        // The window gone counts as Stop: the session is finished, not abandoned.
        const bool stop = received == ReceiveStatus::Closed ||
                          (received == ReceiveStatus::Value && is<RecorderCommand::Stop>(command));
        if (stop)
            return stop_sequence(run, low_disk, sink, options);
        if (received == ReceiveStatus::Value &&
            (is<RecorderCommand::MarkerMoment>(command) || is<RecorderCommand::MarkerGuest>(command))) {
            const auto* moment = std::get_if<RecorderCommand::MarkerMoment>(&command.value);
            const MarkerKind kind = moment ? MarkerKind::Moment : MarkerKind::Guest;
            const Clock::time_point pressed_at =
                moment ? moment->pressed_at : std::get<RecorderCommand::MarkerGuest>(command.value).pressed_at;
            const milliseconds at = video_time_at(run, pressed_at);
            run.record.markers.push_back(Marker{static_cast<uint64_t>(at.count()), kind});
            rewrite_session_file(run);
            sink.send(RecorderEvent{RecorderEvent::MarkerAdded{at, count_markers(run.record, kind), kind}});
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

        if (file_behind(run))
            rewrite_session_file(run);

        auto status = record_status_with_reconnect(run, options);
        if (!status) {
            if (!find_obs_process(run.obs_exe))
                return std::unexpected(end_interrupted(run, obs_closed_text(run.folder), low_disk));
            return std::unexpected(end_interrupted(
                run, obs_error_text(status.error()) + " L'enregistrement continue peut-être dans OBS.", low_disk));
        }
        if (!status->output_active) {
            if (inactive_ticks >= 2) {
                const char* stopped = low_disk ? obs_stopped_for_disk_text : obs_stopped_by_itself_text;
                std::string text = end_interrupted(run, stopped, low_disk);
                // Nothing is left to protect, and an OBS left in the notification
                // area would refuse every later start.
                (void)close_obs(run.obs_exe, limits.close_after_recording);
                return std::unexpected(std::move(text));
            }
            ++inactive_ticks;
            continue;
        }

        fold_levels(maxima, read_input_levels(run.client));
        const milliseconds elapsed(static_cast<int64_t>(status->output_duration_ms));
        HealthSample sample{
            .free_disk = free_disk_bytes(run.folder),
            .desktop = maxima.desktop,
            .mic = maxima.mic,
            .bytes = status->output_bytes,
            .bytes_per_second = bytes_per_second,
        };
        std::vector<HealthWarning> warnings = check_recording_health(tracker, elapsed, sample);
        low_disk = std::find(warnings.begin(), warnings.end(), HealthWarning::LowDisk) != warnings.end();
        RecordingStatus report{
            .warnings = std::move(warnings),
            .levels = maxima,
            .elapsed = elapsed,
            .bytes = status->output_bytes,
        };
        sink.send(RecorderEvent{RecorderEvent::Status{std::move(report)}});
        if (run.max_duration && elapsed >= *run.max_duration)
            return stop_sequence(run, low_disk, sink, options);
        inactive_ticks = 0;
        maxima = InputLevels{};
    }
}
