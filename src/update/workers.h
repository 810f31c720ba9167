// The three short-lived threads of the program's self-update: the automatic
// check, the manual check and the installer download. Each gets a fresh
// channel, sends exactly one message through its sink (which asks the window
// for a repaint) and ends; a window that stopped listening is simply not
// told. A check ends within about 20 s, a download within 900 s; raising the
// thread's cancel flag (the program's exit does) ends either within about a
// second, so no secure exchange runs on while the process ends.
//
//     auto [tx, rx] = make_channel<UpdateCheckResult>();
//     WorkerThread check = start_update_check({std::move(tx), repaint}, site);
//
//     DownloadedBytes received = std::make_shared<std::atomic<uint64_t>>(0);
//     auto [dtx, drx] = make_channel<DownloadResult>();
//     WorkerThread download = start_update_download(manifest, received, {std::move(dtx), repaint}, site);
//     // each frame: received->load() for the progress, drx.try_receive() for the end
//
// A thread that fails unexpectedly sends nothing: its channel then closes
// empty, which the window reports with its own text.
#pragma once

#include "sync/cancel_flag.h"
#include "sync/event_sink.h"
#include "sync/worker_thread.h"
#include "update/check.h"
#include "update/installer.h"
#include "update/manifest.h"
#include "update/update_site.h"

// The automatic or manual check: check_for_update, then its result.
WorkerThread start_update_check(EventSink<UpdateCheckResult> sink, UpdateSite site, CancelFlag cancel = {});

// The download of the manifest's installer into update_installer_folder(),
// https only, storing its progress in `received`; then its result.
WorkerThread start_update_download(Manifest manifest, DownloadedBytes received, EventSink<DownloadResult> sink,
                                   UpdateSite site, CancelFlag cancel = {});
