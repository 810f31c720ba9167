// The OBS installation as the window follows it: starting the worker and
// taking its events.
#include "app/app_steps.h"

#include "app/app.h"
#include "obs/install_archive.h"
#include "obs/install_worker.h"
#include "sync/worker_thread.h"

#include <utility>
#include <vector>

void App::start_obs_install()
{
    if (!data_folder) {
        obs_install.error = "Dossier de données introuvable : impossible d'installer OBS.";
        return;
    }
    obs_install.error.reset();
    obs_install.progress = std::pair<uint64_t, uint64_t>(0, 0);
    auto [sender, receiver] = make_channel<ObsInstallEvent>();
    // The worker ends after Finished, or at its next message once nobody
    // listens; the program's exit raises the flag, which ends its requests,
    // and waits for it a bounded time.
    ObsInstallSetup setup;
    CancelFlag cancel;
    setup.cancel = cancel;
    WorkerThread thread = WorkerThread::start(
        [sender = std::move(sender), data = *data_folder, repaint = repaint, setup = std::move(setup)]() mutable {
            obs_install_worker(std::move(sender), std::move(data), std::move(repaint), std::move(setup));
        });
    obs_install.job = JobHandle<ObsInstallEvent>{std::move(receiver), cancel, std::move(thread)};
}

void drain_obs_install(App& app)
{
    if (!app.obs_install.job)
        return;
    std::vector<ObsInstallEvent> taken;
    while (auto event = app.obs_install.job->events.try_receive())
        taken.push_back(std::move(*event));
    for (ObsInstallEvent& event : taken) {
        if (const auto* progress = std::get_if<ObsInstallEvent::Progress>(&event.value)) {
            app.obs_install.progress = std::pair(progress->progress.done, progress->progress.total);
        } else if (const auto* done = std::get_if<ObsInstallEvent::Done>(&event.value)) {
            app.config.obs_version = done->outcome.version;
            if (app.data_folder) {
                // Removing an old copy means thousands of files: never in a frame.
                (void)WorkerThread::start([data = *app.data_folder, keep = done->outcome.version] {
                    try {
                        clean_obs_folder(data, keep);
                    } catch (...) {
                        // What is left is swept by the next installation.
                    }
                });
            }
            app.save_settings();
            app.obs_path = app.services.find_obs(app.config, app.data_folder).exe;
        } else if (const auto* failed = std::get_if<ObsInstallEvent::Failed>(&event.value)) {
            app.obs_install.error = failed->text;
        } else if (event.is<ObsInstallEvent::Finished>()) {
            app.obs_install.job.reset();
            app.obs_install.progress.reset();
            return; // anything after it is discarded
        }
    }
}
