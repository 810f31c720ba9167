#include "app/app.h"

#include "app/app_steps.h"
#include "app/ui.h"
#include "files/folders.h"
#include "session/kinds.h"
#include "session/listing.h"
#include "theme/theme.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void recover_left_recording(App& app)
{
    std::optional<std::filesystem::path> folder = effective_recordings_dir(app.config.recordings_dir);
    if (!app.obs_path || !folder)
        return;
    std::vector<ListedSession> left = list_recording_sessions(*folder);
    if (left.empty())
        return;
    if (app.services.obs_process_running(*app.obs_path)) {
        app.rec_state.value = RecState::Starting{"Reprise de l'enregistrement en cours…"};
        app.send_recorder_command(RecorderCommand{RecorderCommand::Resume{*app.obs_path, *folder}});
        return;
    }
    std::vector<InterruptedSession> settled = mark_sessions_interrupted(std::move(left));
    if (settled.empty())
        return;
    app.finished_banner = FinishedBanner{
        "La séance « " + settled.front().name +
            " » a été interrompue (plantage ou coupure). Le fichier enregistré jusque-là est dans le dossier de la séance.",
        settled.front().folder};
}

} // namespace

float interface_zoom(float ui_scale)
{
    if (!std::isfinite(ui_scale))
        return 1.0f;
    return std::clamp(ui_scale, ZOOM_MIN, ZOOM_MAX);
}

App::App(const CreationContext& context, AppServices given) : services(std::move(given)), repaint(context.repaint), ui(context.ui)
{
    const AppClock::time_point start = now();
    data_folder = services.data_folder;
    config = data_folder ? load_config(*data_folder) : default_config();
    obs_path = services.find_obs(config, data_folder).exe;
    screens = services.list_monitors();
    auto primary = std::find_if(screens.begin(), screens.end(), [](const Monitor& m) { return m.primary; });
    screen_index = primary == screens.end() ? 0 : static_cast<size_t>(primary - screens.begin());
    if (ui) {
        logo_texture = load_logo_texture(ui->upload);
        social_icons = load_social_textures(ui->upload);
    }
    recorder_handle = services.spawn_recorder(repaint);
    levels_updated_at = start;
    update_ui.next_auto_check = start + std::chrono::seconds(3);
    update_ui.banner_epoch = start;
    apply_theme(config.dark_theme);
    if (ui)
        ui->zoom = interface_zoom(config.ui_scale);
    hotkeys[MARKER_HOTKEY].text = config.marker_hotkey;
    hotkeys[GUEST_HOTKEY].text = config.guest_hotkey;
    if (auto folder = effective_recordings_dir(config.recordings_dir))
        pages.settings.recordings_dir_text = folder->string();
    recover_left_recording(*this);
    // The first page's facts are read while the window makes its first frame.
    read_page_facts(*this);
}

App::~App() = default;

std::unique_ptr<App> App::create(const CreationContext& context, AppServices services)
{
    return std::unique_ptr<App>(new App(context, std::move(services)));
}

void App::send_recorder_command(RecorderCommand command)
{
    // A worker that is gone simply does not hear it.
    (void)recorder_handle.commands.send(std::move(command));
}

bool App::on_exit()
{
    // Every job is told to stop before any wait, so that they all end side by
    // side: a job's flag kills its child program and a request's flag ends
    // its exchange with the server. The jobs the window has let go are
    // stopped and waited for too: none may run on while the process ends.
    std::vector<WorkerThread*> stopping;
    auto stop = [&](auto& handle) {
        if (handle) {
            handle->cancel.raise();
            stopping.push_back(&handle->thread);
        }
    };
    stop(summary_job.handle);
    stop(analysis_job.handle);
    stop(obs_install.job);
    stop(update_ui.auto_check);
    stop(update_ui.manual_check);
    stop(update_ui.download);
    // The hotkey listeners are told to stop without a wait of their own: their
    // threads join the ones let go, waited for below.
    stop_hotkey_listeners(*this, std::chrono::milliseconds(0));
    for (DroppedJobs::Job& job : dropped_jobs.jobs) {
        job.cancel.raise();
        stopping.push_back(&job.thread);
    }

    // A recordings folder being made is still taken, and its setting written.
    if (recordings_dir_creation.wait_idle(settings_save_exit_bound))
        poll_recordings_dir_creation(*this);
    // A settings write still under way must land before the process ends.
    const bool saved = settings_save.wait_idle(settings_save_exit_bound);

    // Waited for before the recorder, whose end may be the process's own:
    // no child program of a job may outlive the program. The readers of
    // what the pages show (a recordings listing inside a session file, a
    // device listing) end within the same deadline: none may still read the
    // program's tables while the process's destructors free them.
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + workers_exit_bound;
    bool all_ended = true;
    for (WorkerThread* thread : stopping) {
        // Rounded up: a truncated wait would give up before the bound has passed.
        const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
        all_ended = thread->wait_for(std::max(left, milliseconds(0))) && all_ended;
    }
    all_ended = wait_page_facts_idle(facts, deadline) && all_ended;

    // Dropping the command channel stops a running recording; the process
    // must not end before OBS has confirmed the stop and the session file
    // says "finished".
    if (!finish_recorder(recorder_handle, recorder_exit_bound(RecorderLimits{})))
        return false;
    return all_ended && saved && !recordings_dir_creation.busy();
}
