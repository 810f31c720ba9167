// The two jobs of the program's self-update: a check (automatic or manual)
// and the installer download. Each runs through start_job and sends exactly
// one message, its final event (which asks the window for a repaint): Done,
// Failed with a ready-to-show sentence, or Cancelled. A check ends within
// about 20 s, a download within 900 s; raising the job's cancel flag (the
// program's exit does) ends either within about a second, so no secure
// exchange runs on while the process ends.
//
//     JobHandle<UpdateCheckEvent> check = start_update_check(site, repaint);
//
//     DownloadedBytes received = std::make_shared<std::atomic<uint64_t>>(0);
//     JobHandle<UpdateDownloadEvent> download = start_update_download(manifest, received, site, repaint);
//     // each frame: received->load() for the progress, take_job_events(download.events, ...) for the end
//
// A job that fails unexpectedly ends Failed with "La recherche s'est
// arrêtée." or "Le téléchargement s'est arrêté de façon inattendue.".
#pragma once

#include "sync/job_handle.h"
#include "sync/repaint.h"
#include "update/check.h"
#include "update/installer.h"
#include "update/manifest.h"
#include "update/update_site.h"

#include <filesystem>

// A check's end: Done with UpToDate or Available; a check that could not
// answer is Failed with its sentence.
using UpdateCheckEvent = JobEndEvent<UpdateCheckResult>;
// A download's end: Done with the checked installer's path.
using UpdateDownloadEvent = JobEndEvent<std::filesystem::path>;

inline constexpr const char* UPDATE_CHECK_STOPPED_TEXT = "La recherche s'est arrêtée.";
inline constexpr const char* UPDATE_DOWNLOAD_STOPPED_TEXT = "Le téléchargement s'est arrêté de façon inattendue.";

// The automatic or manual check: check_for_update.
JobHandle<UpdateCheckEvent> start_update_check(UpdateSite site, RepaintHandle repaint);

// The download of the manifest's installer into update_installer_folder(),
// https only, storing its progress in `received`.
JobHandle<UpdateDownloadEvent> start_update_download(Manifest manifest, DownloadedBytes received, UpdateSite site,
                                                     RepaintHandle repaint);
