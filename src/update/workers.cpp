#include "update/workers.h"

#include "platform/private_files.h"

#include <utility>

WorkerThread start_update_check(EventSink<UpdateCheckResult> sink, UpdateSite site, CancelFlag cancel)
{
    return WorkerThread::start([sink = std::move(sink), site = std::move(site), cancel = std::move(cancel)] {
        try {
            // A receiver that is gone just drops the result.
            (void)sink.send(check_for_update(site, cancel));
        } catch (...) {
            // Nothing is sent: the window sees the channel close empty.
        }
    });
}

WorkerThread start_update_download(Manifest manifest, DownloadedBytes received, EventSink<DownloadResult> sink,
                                   UpdateSite site, CancelFlag cancel)
{
    return WorkerThread::start([manifest = std::move(manifest), received = std::move(received),
                                sink = std::move(sink), site = std::move(site), cancel = std::move(cancel)] {
        try {
            (void)sink.send(download_update(manifest, update_installer_folder(), *received, HttpsOnly::Yes,
                                            site.ca_file, cancel));
        } catch (...) {
            // Nothing is sent: the window sees the channel close empty.
        }
    });
}
