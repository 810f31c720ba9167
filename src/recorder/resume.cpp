/*
 * Takes over a recording that an earlier run left running in OBS. resume_session picks the first
 * listed session in state recording and reconnects with the password kept in OBS's settings. It
 * then asks OBS whether it still records. If it does, it rebuilds the video's clock with
 * video_time_at_resume and hands a RecordingRun to recording_loop, which holds the command channel
 * until the recording ends.
 */
#include "recorder/resume.h"

#include "obs/obs_instance.h"
#include "obs/obs_settings.h"
#include "obs/ws_requests.h"
#include "recorder/loop.h"
#include "session/listing.h"
#include "session/rfc3339.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

milliseconds video_time_at_resume(std::string_view started_at, milliseconds obs_time,
                                  std::chrono::system_clock::time_point now)
{
    std::optional<UtcInstant> start = parse_rfc3339(started_at);
    if (!start)
        return obs_time;
    const auto since_epoch = std::chrono::duration_cast<milliseconds>(now.time_since_epoch());
    const milliseconds start_ms =
        std::chrono::seconds(start->seconds) +
        std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(start->nanoseconds));
    // This is the wall-clock time since the confirmed start. With started_at one hour before now
    // it is 3 600 000 ms; OBS's lagging 3 590 000 ms loses. A clock set back before the start
    // gives a negative value, so OBS's time is returned.
    const milliseconds by_clock = since_epoch - start_ms;
    return by_clock > obs_time ? by_clock : obs_time;
}

std::expected<void, std::string> resume_session(const fs::path& obs_exe, const fs::path& recordings_dir,
                                                Receiver<RecorderCommand>& commands, const RecorderEventSink& sink,
                                                const RecorderOptions& options)
{
    std::optional<fs::path> obs_root = obs_root_of_exe(obs_exe);
    if (!obs_root)
        return std::unexpected("Dossier d'OBS inattendu.");
    // Only the newest: OBS records one session at a time, and older ones
    // left in state recording are the start-up recovery's business.
    std::vector<ListedSession> sessions = list_recording_sessions(recordings_dir);
    if (sessions.empty())
        return std::unexpected("Aucune séance interrompue à reprendre.");
    ListedSession session = std::move(sessions.front());
    std::optional<std::string> password = read_ws_password(*obs_root);
    if (!password)
        return std::unexpected("Mot de passe de pilotage d'OBS introuvable.");

    sink.send(RecorderEvent{RecorderEvent::Progress{"Reprise de l'enregistrement en cours…"}});
    auto client = connect_obs_with_retry(*password, options.limits.connect_at_resume, options);
    if (!client)
        return std::unexpected(obs_error_text(client.error()));
    auto status = obs_ws_record_status(*client);
    if (!status)
        return std::unexpected(obs_error_text(status.error()));

    if (!status->output_active) {
        // OBS no longer records. The session file is rewritten as interrupted, and a failed write
        // is ignored. The connection is dropped before OBS is closed.
        session.record.state = SessionState::Interrupted;
        (void)write_session_file_at(session.file, session.record);
        *client = ObsClient{};
        (void)close_obs(obs_exe, options.limits.close_after_recording);
        return std::unexpected("La séance « " + session.record.name +
                               " » s'est arrêtée pendant que le logiciel était fermé. Son fichier est dans " +
                               session.folder.string() + ".");
    }

    const milliseconds obs_time(static_cast<int64_t>(status->output_duration_ms));
    const milliseconds video_time =
        video_time_at_resume(session.record.started_at, obs_time, std::chrono::system_clock::now());
    // Places the video's time 0 on the steady clock, video_time before now, just as the start road
    // takes it at OBS's confirmation.
    const auto video_start = std::chrono::steady_clock::now() - video_time;
    session.record.warnings.emplace_back(resume_notice);
    (void)write_session_file_at(session.file, session.record);
    const Quality quality = quality_from_word(session.record.quality);
    // This first Status carries OBS's own recording time, not video_time, with OBS's output size.
    sink.send(RecorderEvent{RecorderEvent::Status{RecordingStatus{
                                  .warnings = {},
                                  .levels = {},
                                  .elapsed = obs_time,
                                  .bytes = status->output_bytes,
                              }}});
    // Counted before the record is moved into the run below.
    const size_t markers_in_file = session.record.markers.size(); // as read from the file
    RecordingRun run{
        .client = std::move(*client),
        .record = std::move(session.record),
        .folder = session.folder,
        .session_file = session.file,
        .obs_exe = obs_exe,
        .ws_password = *password,
        .quality = quality,
        .max_duration = std::nullopt,
        .video_start = video_start,
        .markers_in_file = markers_in_file,
    };
    return recording_loop(std::move(run), commands, sink, options);
}
