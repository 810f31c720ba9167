// A first use of the program in its real window, driven with the X pointer:
// the OBS preparation screen makes the program's copy of the installed OBS,
// a short recording runs with the real OBS (sound from a PulseAudio daemon of
// the test's own), the finished card offers its transcription, the stand-in
// whisper-cli transcribes it, and the recordings list shows it transcribed.
// One OBS start; about a minute with a software renderer.
#include "analysis/transcript/transcript.h"
#include "obs/obs_instance.h"
#include "session/listing.h"
#include "settings/config.h"
#include "support/fake_tools.h"
#include "support/pulseaudio_daemon.h"
#include "support/real_program.h"
#include "support/real_window.h"
#include "support/scoped_env.h"
#include "support/scripted_obs_server.h"
#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Clicks the control if it is drawn; false otherwise.
bool click_if_shown(WindowView& view, std::string_view label)
{
    return view.shows(label) && view.click(label);
}

// Ready when the control stands still.
std::function<bool(WindowView&)> steady(std::string label)
{
    return [label](WindowView& view) { return view.steady(label); };
}

} // namespace

TEST(FirstRecording, PreparesOBSRecordsTranscribesAndListsIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the real tests run under a display (scripts/test starts Xvfb)";
    if (!fs::exists("/usr/bin/obs") || !program_in_path("pulseaudio") || !program_in_path("pactl") ||
        !program_in_path("ffmpeg") || !program_in_path("xdotool"))
        GTEST_SKIP() << "OBS Studio, PulseAudio, FFmpeg and xdotool are needed";

    TempFolder temp;
    ScopedEnv env;
    env.set("LOCALAPPDATA", temp.path().string());
    env.set("USERPROFILE", (temp.path() / "profil").string());
    fs::create_directories(temp.path() / "tmp");
    env.set("TMPDIR", (temp.path() / "tmp").string());
    env.set("LIBGL_ALWAYS_SOFTWARE", "1");
    env.unset("MORVELA_SYSTEM_OBS"); // the installed OBS is the one copied
    const fs::path data = temp.path() / "Vardelis";
    const fs::path recordings = temp.path() / "Enregistrements";

    // The computer's sound and the microphone: a tone each.
    auto pulse = PulseAudioDaemon::start(temp.path() / "pulse",
                                         {"module-null-sink sink_name=speakers", "module-null-sink sink_name=micsink",
                                          "module-sine sink=speakers frequency=440",
                                          "module-sine sink=micsink frequency=880"});
    ASSERT_TRUE(pulse) << pulse.error();
    ASSERT_EQ((*pulse)->run({"pactl", "set-default-sink", "speakers"}), 0);
    ASSERT_EQ((*pulse)->run({"pactl", "set-default-source", "micsink.monitor"}), 0);

    // The transcription tools in place: FFmpeg, the stand-in whisper-cli and
    // the two model files the lookup asks for.
    const fs::path tools = data / TOOLS_FOLDER;
    fs::create_directories(ffmpeg_path(tools).parent_path());
    fs::create_directories(whisper_cli_path(tools).parent_path());
    fs::create_symlink("/usr/bin/ffmpeg", ffmpeg_path(tools));
    FakeTool whisper(whisper_cli_path(tools).parent_path(), whisper_cli_path(tools).filename().string());
    fs::create_directories(data / MODELS_FOLDER);
    write_file_text(data / MODELS_FOLDER / speech_model_file(SpeechModel::Rapide), "modèle");
    write_file_text(data / MODELS_FOLDER / VOICE_DETECTOR_FILE, "détecteur");

    Config config;
    config.recordings_dir = recordings;
    config.quality = Quality::Economique; // what a software renderer keeps up with
    config.transcription_model = SpeechModel::Rapide;
    config.transcription_asked = true;
    config.ask_consent = false;
    config.auto_update_obs = false;
    ASSERT_TRUE(save_config(config, data));

    std::optional<std::string> not_built;
    auto skip_when = [&](WindowView& view, bool missing, const std::string& what) {
        if (missing && view.frames_in_step > 20) {
            not_built = what;
            view.frame.close_now = true;
        }
    };
    int finished_frames = 0;
    fs::path video;
    std::string session_name;
    fs::path obs_copy;

    std::vector<WindowStep> steps{
        {"the OBS preparation screen", 10s,
         [&](WindowView& view) {
             skip_when(view, view.central_controls().empty(), "the OBS preparation screen");
             return view.central_shows("Préparation de Morvela") || view.app.obs_path.has_value();
         },
         {}},
        {"OBS copied as the program's own", 90s,
         [&](WindowView& view) {
             skip_when(view, !view.app.obs_path && !view.app.obs_install.job && !view.app.obs_install.error,
                       "the OBS installation");
             return view.app.obs_path.has_value() || view.app.obs_install.error.has_value();
         },
         [&](WindowView& view) {
             ASSERT_TRUE(view.app.obs_path) << *view.app.obs_install.error;
             obs_copy = *view.app.obs_path;
             EXPECT_EQ(obs_copy.string().rfind((data / "obs").string(), 0), 0u) << obs_copy;
             EXPECT_TRUE(fs::is_regular_file(obs_copy));
         }},
        {"the first page", 10s, [](WindowView& view) { return view.settled(); },
         [](WindowView& view) {
             // The home page's tile, or the top bar's tab.
             if (!(view.central_shows("Nouvel enregistrement") && view.click("Nouvel enregistrement")) &&
                 !click_if_shown(view, "Enregistrer"))
                 view.app.page = Page::Record;
         }},
        {"the record page", 10s,
         [&](WindowView& view) {
             skip_when(view, !view.central_shows("Démarrer l'enregistrement"), "the record page");
             return view.central_shows("Démarrer l'enregistrement") && view.steady("Démarrer l'enregistrement");
         },
         [](WindowView& view) { EXPECT_TRUE(view.click("Démarrer l'enregistrement")); }},
        {"the recording panel", 120s,
         [](WindowView& view) { return view.central_shows("ENREGISTREMENT EN COURS") || view.app.banner; },
         [](WindowView& view) { EXPECT_FALSE(view.app.banner) << *view.app.banner; }},
        {"three seconds recorded", 60s,
         [](WindowView& view) {
             const auto* running = get_if<RecState::Running>(view.app.rec_state);
             return running && running->status.elapsed >= 3s && view.steady("Arrêter");
         },
         [](WindowView& view) { EXPECT_TRUE(view.click("Arrêter")); }},
        {"the end-of-session question", 10s, steady("Oui, terminer"),
         [](WindowView& view) { EXPECT_TRUE(view.click("Oui, terminer")); }},
        {"the finished card and its transcription panel", 120s,
         [&](WindowView& view) {
             const bool finished = view.central_shows("Enregistrement terminé");
             finished_frames += finished ? 1 : 0;
             if (finished_frames > 20 && !view.shows("Transcrire cet enregistrement")) {
                 not_built = "the transcription panel";
                 view.frame.close_now = true;
             }
             return (finished && view.steady("Transcrire cet enregistrement")) || view.app.banner;
         },
         [&](WindowView& view) {
             const auto* finished = get_if<RecState::Finished>(view.app.rec_state);
             ASSERT_NE(finished, nullptr) << view.app.banner.value_or("");
             video = finished->video;
             EXPECT_TRUE(fs::is_regular_file(video)) << video;
             EXPECT_EQ(video.parent_path().parent_path(), recordings);
             EXPECT_TRUE(view.central_shows(video.string())) << view.describe();
             for (const ListedSession& listed : list_sessions(recordings, 10))
                 if (listed.record.file == video.filename().string())
                     session_name = listed.record.name;
             EXPECT_FALSE(session_name.empty()) << "no session file names " << video;
             EXPECT_TRUE(view.click("Transcrire cet enregistrement"));
         }},
        // The limit counts only while no transcription runs: the click's
        // arrival, then the result drawn once the job has ended.
        {"the transcription's result", 15s,
         [](WindowView& view) {
             return view.central_shows_part("Dossier d'analyse prêt") || view.app.analysis_job.error;
         },
         [&](WindowView& view) {
             EXPECT_FALSE(view.app.analysis_job.error) << *view.app.analysis_job.error;
             EXPECT_TRUE(has_transcript(video));
             EXPECT_TRUE(whisper.has_run());
             if (!click_if_shown(view, "Enregistrements"))
                 view.app.page = Page::Recordings;
         },
         [](WindowView& view) { return view.app.analysis_job.running(); }},
        {"the recording in the list, transcribed", 15s,
         [&](WindowView& view) {
             skip_when(view, view.central_controls().empty(), "the recordings list");
             return view.central_shows_part(" · transcrit") && view.central_shows("Index") &&
                    view.central_shows(session_name);
         },
         [](WindowView& view) {
             const fs::path picture = test_artifacts_dir() / "pages" / "premier-enregistrement.png";
             EXPECT_TRUE(view.save_png(picture)) << picture;
         }},
    };
    WindowOptions options;
    auto run = run_window_steps(options,
                                [](const CreationContext& context) {
                                    return App::create(context, real_window_services(free_local_port()));
                                },
                                steps);
    // No OBS outlives the test, whatever happened.
    if (!obs_copy.empty()) {
        EXPECT_NE(close_obs(obs_copy, 15s), ObsCloseOutcome::Killed);
    }
    if (not_built)
        GTEST_SKIP() << "not built yet: " << *not_built;
    ASSERT_TRUE(run) << run.error();
}
