/*
 * Carries out the start road for a recording or a sound test. start_session checks the OBS copy
 * and that no OBS runs, then makes the day folder and a unique session name. It picks the Zoom
 * window's audio when the meeting is open, chooses the video encoder (possibly through a probe run
 * of OBS) and writes OBS's settings with a fresh control password. It then launches OBS, connects,
 * has it record into the session folder under the session name, writes the session file and hands
 * everything to recording_loop. Each failure returns a text; failures after a successful launch
 * close OBS, and a failure after the recording started also stops it.
 */
#include "recorder/start.h"

#include "obs/copy_layout.h"
#include "obs/encoder_probe.h"
#include "obs/obs_instance.h"
#include "obs/obs_settings.h"
#include "obs/profile.h"
#include "obs/ws_requests.h"
#include "platform/os_error.h"
#include "recorder/loop.h"
#include "session/kinds.h"
#include "session/names.h"
#include "session/rfc3339.h"
#include "session/session.h"
#include "visio/meeting_window.h"

#include <system_error>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The fixed name of every sound test, cleaned and made unique like a typed name.
constexpr const char* sound_test_name = "essai du son";
constexpr uint32_t default_base_width = 1920;
constexpr uint32_t default_base_height = 1080;

void send_progress(const RecorderEventSink& sink, std::string text)
{
    sink.send(RecorderEvent{RecorderEvent::Progress{std::move(text)}});
}

// The encoder named in OBS's newest log; when the log does not tell, OBS is
// run once with the software encoder only to write it.
std::expected<VideoEncoder, std::string> choose_video_encoder(const StartRequest& request, uint32_t base_width,
                                                              uint32_t base_height, const fs::path& obs_root,
                                                              const SceneInputs& inputs, const std::string& password,
                                                              const RecorderOptions& options)
{
    // A complete newest log decides without running OBS. Otherwise the settings are written with
    // x264 so that the probe run can start OBS and write a log.
    if (auto log = read_newest_obs_log(request.obs_exe); log && obs_log_complete(*log))
        return choose_encoder(*log);
    if (auto written = write_obs_config_for_encoder(request, base_width, base_height, obs_root, inputs, password,
                                                    VideoEncoder::X264, options.obs_port);
        !written)
        return std::unexpected(written.error());
    return probe_video_encoder(request.obs_exe, options.limits.probe);
}

// The first session file could not be written while OBS already records:
// nobody would know of that recording, and it would run on until the disk
// is full. Stop it and close OBS; the video so far stays in the folder.
void abandon_unrecorded_recording(ObsClient& client, const fs::path& obs_exe, const RecorderLimits& limits)
{
    // Waits for the stop confirmation only when the stop request was accepted. Either way the
    // connection is dropped before OBS is closed.
    if (obs_ws_stop_record(client))
        (void)obs_ws_wait_stopped(client, limits.wait_stopped);
    client = ObsClient{};
    // Closing OBS also ends a recording that the request above did not stop.
    (void)close_obs(obs_exe, limits.close_after_recording);
}

} // namespace

std::string meeting_not_open_notice(std::string_view software)
{
    return "La réunion " + std::string(software) +
           " n'est pas ouverte : le son sera enregistré avec tout le son de l'ordinateur. Ouvrez la réunion avant "
           "de démarrer pour isoler son son.";
}

std::expected<void, std::string> write_obs_config_for_encoder(const StartRequest& request, uint32_t base_width,
                                                              uint32_t base_height, const fs::path& obs_root,
                                                              const SceneInputs& inputs, const std::string& password,
                                                              VideoEncoder encoder, uint16_t port)
{
    // The profiles point at the recordings folder itself, for a sound test
    // too: the session folder is given to OBS when the recording starts.
    auto profiles = profile_specs(request.quality, request.recordings_dir, encoder, base_width,
                                  base_height);
    // The password written here is the one connect_obs_with_retry uses later, so this write must
    // precede launch_obs.
    return write_obs_config(obs_root, profiles, inputs, port, password);
}

std::expected<void, ObsError> start_obs_recording(ObsClient& client, const std::string& session_name,
                                                  const fs::path& session_folder, milliseconds wait_started)
{
    // Order matters: the file name format and the record folder are set before StartRecord, so the
    // video is written under the session name in the session folder. Success means OBS confirmed
    // the start within wait_started.
    if (auto named = obs_ws_set_profile_parameter(client, "Output", "FilenameFormatting", session_name); !named)
        return std::unexpected(named.error());
    if (auto placed = obs_ws_set_record_directory(client, session_folder); !placed)
        return std::unexpected(placed.error());
    if (auto started = obs_ws_request(client, "StartRecord"); !started)
        return std::unexpected(started.error());
    return obs_ws_wait_started(client, wait_started);
}

std::expected<void, std::string> start_session(const StartRequest& request, Receiver<RecorderCommand>& commands,
                                               const RecorderEventSink& sink, const RecorderOptions& options)
{
    const RecorderLimits& limits = options.limits;

    // Checked before anything is written into the copy's settings folder.
    auto obs_root = portable_obs_root(request.obs_exe);
    if (!obs_root)
        return std::unexpected(obs_root.error());
    // Refuses while this copy's OBS runs, so its settings are never rewritten under a possibly
    // ongoing recording.
    if (find_obs_process(request.obs_exe))
        return std::unexpected("OBS est déjà lancé : un enregistrement précédent est peut-être encore en cours. "
                               "Fermez-le avant de recommencer.");

    fs::path base = request.recordings_dir;
    // A sound test goes to the test folder instead of the recordings folder, still inside a day
    // folder.
    if (request.sound_test) {
        auto tests = sound_test_folder();
        if (!tests)
            return std::unexpected(tests.error());
        base = *tests;
    }
    const fs::path folder = day_folder(base);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected("Impossible de créer le dossier " + folder.string() + " : " + os_error_text(error));
    // The typed name is cleaned for use as a file name and then made unique within the day folder.
    const std::string name =
        unique_session_name(folder, sanitize_file_name(request.sound_test ? sound_test_name : request.session_name));

    send_progress(sink, "Préparation des réglages…");
    const uint32_t base_width = request.monitor ? request.monitor->width : default_base_width;
    const uint32_t base_height = request.monitor ? request.monitor->height : default_base_height;

    // A new password for each start; it goes into OBS's settings and the same value is used to
    // connect below.
    auto password = generate_ws_password();
    if (!password)
        return std::unexpected(obs_error_text(password.error()));

    SceneInputs inputs{
        .monitor_id = request.monitor ? std::optional<std::string>(request.monitor->id) : std::nullopt,
        .window_spec = std::nullopt,
        .mic_device = request.mic_device,
        .output_device = request.output_device,
        .base_width = base_width,
        .base_height = base_height,
    };
    std::vector<std::string> warnings;
    const VisioKind visio = request.visio;
    // Only Zoom gets a window audio source. Without an open meeting window, the notice is both
    // kept for the session file and sent at once as a Warning.
    if (visio == VisioKind::Zoom) {
        if (auto meeting = find_zoom_meeting_window(visio, enum_visible_windows())) {
            inputs.window_spec = app_audio_window_spec(meeting->title, meeting->class_name, meeting->exe);
        } else {
            warnings.push_back(meeting_not_open_notice("Zoom"));
            sink.send(RecorderEvent{RecorderEvent::Warning{warnings.back()}});
        }
    }

    send_progress(sink, "Vérification de la carte graphique…");
    auto encoder =
        choose_video_encoder(request, base_width, base_height, *obs_root, inputs, *password, options);
    if (!encoder)
        return std::unexpected(encoder.error());
    // Writes the settings with the chosen encoder. After a probe, this replaces the x264 settings
    // the probe used.
    if (auto written = write_obs_config_for_encoder(request, base_width, base_height, *obs_root, inputs, *password,
                                                    *encoder, options.obs_port);
        !written)
        return std::unexpected(written.error());

    send_progress(sink, "Lancement d'OBS…");
    const Quality quality = request.quality;
    // OBS starts on the quality's profile and on COLLECTION_NAME.
    if (auto launched = launch_obs(request.obs_exe, profile_name(quality), COLLECTION_NAME); !launched)
        return std::unexpected(launched.error());
    auto client = connect_obs_with_retry(*password, limits.connect_at_start, options);
    // A launched OBS that never accepts the connection is closed before the error is returned.
    if (!client) {
        (void)close_obs(request.obs_exe, limits.close_after_failed_start);
        return std::unexpected(obs_error_text(client.error()));
    }

    SessionRecord record{
        .name = name,
        .quality = std::string(quality_word(quality)),
        .visio = std::string(visio_kind_word(visio)),
        .started_at = {}, // once OBS confirms the start, below
        .state = SessionState::Recording,
        .file = std::nullopt,
        .warnings = std::move(warnings),
        .markers = {},
    };
    // On a failed start the client is reset first, then OBS is closed within
    // close_after_failed_start.
    if (auto started = start_obs_recording(*client, name, folder, limits.wait_started); !started) {
        *client = ObsClient{};
        (void)close_obs(request.obs_exe, limits.close_after_failed_start);
        return std::unexpected(obs_error_text(started.error()));
    }
    // The video's time 0 is OBS's confirmation. started_at names that same
    // instant, so a later run that resumes the recording can find the
    // video's time from the clock.
    const auto video_start = std::chrono::steady_clock::now();
    record.started_at = now_rfc3339();

    const fs::path session_file = session_file_path(folder, name);
    // A failed write stops the recording at once. The returned text adds the folder holding the
    // partial video.
    if (auto written = write_session_file_at(session_file, record); !written) {
        abandon_unrecorded_recording(*client, request.obs_exe, limits);
        return std::unexpected(written.error() +
                               " L'enregistrement a été arrêté ; la vidéo déjà enregistrée est dans " +
                               folder.string() + ".");
    }

    // An empty Status tells the window the recording runs, at time 0 and size 0.
    sink.send(RecorderEvent{RecorderEvent::Status{RecordingStatus{}}});
    RecordingRun run{
        .client = std::move(*client),
        .record = std::move(record),
        .folder = folder,
        .session_file = session_file,
        .obs_exe = request.obs_exe,
        .ws_password = *password,
        .quality = quality,
        .max_duration = request.sound_test ? std::optional<milliseconds>(limits.sound_test_length) : std::nullopt,
        .video_start = video_start,
    };
    return recording_loop(std::move(run), commands, sink, options);
}
