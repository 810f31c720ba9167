/*
 * Starts the two update jobs through start_job. Each lambda takes its own copies of the site,
 * manifest and progress counter, so the worker needs nothing from the caller once started. Any
 * exception thrown inside a job becomes that job's fixed stopped sentence rather than leaving the
 * lambda.
 */
#include "update/workers.h"

#include "platform/private_files.h"

#include <expected>
#include <string>
#include <utility>
#include <variant>

JobHandle<UpdateCheckEvent> start_update_check(UpdateSite site, RepaintHandle repaint)
{
    return start_job<UpdateCheckEvent>(
        std::move(repaint), UPDATE_CHECK_STOPPED_TEXT,
        [site = std::move(site)](const CancelFlag& cancel,
                                 const JobProgress<UpdateCheckEvent>&) -> std::expected<UpdateCheckResult, std::string> {
            try {
                UpdateCheckResult result = check_for_update(site, cancel);
                // A check that could not answer comes back as the Failed alternative. It is turned
                // into the job's error, so the event ends Failed with that sentence, while
                // UpToDate and Available end Done.
                if (auto* failed = std::get_if<UpdateCheckResult::Failed>(&result.value))
                    return std::unexpected(std::move(failed->text));
                return result;
            } catch (...) {
                return std::unexpected(std::string(UPDATE_CHECK_STOPPED_TEXT));
            }
        });
}

JobHandle<UpdateDownloadEvent> start_update_download(Manifest manifest, DownloadedBytes received, UpdateSite site,
                                                     RepaintHandle repaint)
{
    return start_job<UpdateDownloadEvent>(
        std::move(repaint), UPDATE_DOWNLOAD_STOPPED_TEXT,
        [manifest = std::move(manifest), received = std::move(received), site = std::move(site)](
            const CancelFlag& cancel, const JobProgress<UpdateDownloadEvent>&) -> DownloadResult {
            try {
                // The counter is dereferenced, so the download stores its progress in the one
                // shared value the caller reads each frame.
                return download_update(manifest, update_installer_folder(), *received, HttpsOnly::Yes, site.ca_file,
                                       cancel);
            } catch (...) {
                return std::unexpected(std::string(UPDATE_DOWNLOAD_STOPPED_TEXT));
            }
        });
}
