// The OBS installation as the window follows it: starting the job and
// taking its events.
#include "app/app_steps.h"

#include "app/app.h"
#include "obs/install_archive.h"
#include "obs/install_worker.h"
#include "sync/worker_thread.h"

#include <utility>
#include <vector>

namespace {

const char* const OBS_INSTALL_STOPPED = "L'installation d'OBS s'est arrêtée de façon inattendue.";

} // namespace

void App::start_obs_install()
{
    if (!data_folder) {
        obs_install.error = "Dossier de données introuvable : impossible d'installer OBS.";
        return;
    }
    obs_install.error.reset();
    obs_install.progress = std::pair<uint64_t, uint64_t>(0, 0);
    // The program's exit raises the job's flag, which ends its requests, and
    // waits for it a bounded time.
    obs_install.job = start_obs_install_job(*data_folder, repaint);
}

void start_first_obs_install(App& app)
{
    // One automatic installation per run, whatever becomes of it.
    if (app.obs_path || app.obs_install.auto_started || app.obs_install.job)
        return;
    app.obs_install.auto_started = true;
    app.start_obs_install();
}

void drain_obs_install(App& app)
{
    if (!app.obs_install.job)
        return;
    for (ObsInstallEvent& event : take_job_events(app.obs_install.job->events, OBS_INSTALL_STOPPED)) {
        if (const auto* progress = std::get_if<ObsInstallEvent::Progress>(&event.value)) {
            app.obs_install.progress = std::pair(progress->progress.done, progress->progress.total);
            continue;
        }
        if (const auto* done = std::get_if<ObsInstallEvent::Done>(&event.value)) {
            app.config.obs_version = done->outcome.version;
            if (app.data_folder) {
                // Removing an old copy means thousands of files: never in a
                // frame, and waited for at the exit like a job.
                keep_dropped(app.dropped_jobs, CancelFlag{},
                             WorkerThread::start([data = *app.data_folder, keep = done->outcome.version] {
                                 try {
                                     clean_obs_folder(data, keep);
                                 } catch (...) {
                                     // What is left is swept by the next installation.
                                 }
                             }));
            }
            app.save_settings();
            app.obs_path = app.services.find_obs(app.config, app.data_folder).exe;
        } else if (const auto* failed = std::get_if<ObsInstallEvent::Failed>(&event.value)) {
            app.obs_install.error = failed->text;
        }
        if (is_job_end(event)) {
            drop_job(app.obs_install.job, app.dropped_jobs);
            app.obs_install.progress.reset();
        }
    }
}
