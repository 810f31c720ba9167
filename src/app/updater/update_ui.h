// Everything the window knows about the program's own updates, and the small
// pure pieces of its update window and button.
//
//   if (const Manifest* known = known_update(app.update_ui)) ... known->version
//   float lift = update_pulse_lift(update_pulse_phase(now - ui.banner_epoch));
//
// Owned by the interface thread (App::update_ui); the jobs behind it talk
// only through their channels and the download's byte counter.
#pragma once

#include "sync/job_handle.h"
#include "sync/variant_record.h"
#include "update/check.h"
#include "update/installer.h"
#include "update/manifest.h"
#include "update/workers.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct UpdateState {
    // No newer version known.
    struct None {};
    // A newer version is known and waits to be accepted.
    struct Available {
        Manifest manifest;
    };
    // Its installer is being downloaded (UpdateUi::download).
    struct Downloading {
        DownloadedBytes received;
        Manifest manifest;
    };
    // The download or the installer's start failed; the text says why.
    struct Failed {
        Manifest manifest;
        std::string text;
    };
    // The installer is downloaded and checked, but a recording or a job
    // started meanwhile: it starts in the first frame nothing blocks it.
    struct Ready {
        Manifest manifest;
        std::filesystem::path installer;
    };

    std::variant<None, Available, Downloading, Failed, Ready> value;

};

struct UpdateUi {
    UpdateState state;
    std::optional<JobHandle<UpdateCheckEvent>> auto_check;   // while an automatic check runs
    std::optional<JobHandle<UpdateCheckEvent>> manual_check; // while the About tab's check runs
    std::optional<JobHandle<UpdateDownloadEvent>> download;  // while the state is Downloading
    std::optional<std::string> status;                       // result line of the last manual check
    std::chrono::steady_clock::time_point next_auto_check;
    std::chrono::steady_clock::time_point banner_epoch;      // origin of the update button's pulse
    bool window_open = false;
};

// The newer version's manifest, in every state but None.
const Manifest* known_update(const UpdateUi& update);

// Seconds since the pulse's origin, modulo 3.
float update_pulse_phase(std::chrono::steady_clock::duration since_epoch);
// How far the update button's icon is raised, in points: three bounces of
// falling height in the first 1.2 s of each 3 s, then rest.
float update_pulse_lift(float phase);

// The progress bar's fraction: bytes received over the size (a size of 0
// counts as 1), at most 1.
float update_download_fraction(uint64_t received, uint64_t size);

// The release notes, one entry per non-empty line, trimmed.
std::vector<std::string> release_note_lines(std::string_view notes);
