// Everything the window knows about the program's own updates.
#pragma once

#include "update/check.h"
#include "update/installer.h"
#include "update/manifest.h"
#include "sync/channel.h"
#include "sync/worker_thread.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

struct UpdateState {
    struct None {};
    struct Available {
        Manifest manifest;
    };
    struct Downloading {
        DownloadedBytes received;
        Manifest manifest;
        Receiver<DownloadResult> result;
        WorkerThread thread;
    };
    struct Failed {
        Manifest manifest;
        std::string text;
    };

    std::variant<None, Available, Downloading, Failed> value;
};

struct UpdateUi {
    UpdateState state;
    std::optional<Receiver<UpdateCheckResult>> auto_check;   // while an automatic check runs
    std::optional<Receiver<UpdateCheckResult>> manual_check; // while the About tab's check runs
    std::optional<std::string> status;                       // result line of the last manual check
    std::chrono::steady_clock::time_point next_auto_check;
    std::chrono::steady_clock::time_point banner_epoch;      // origin of the update button's pulse
    bool window_open = false;
};
