// The records an OBS installation passes around: its result, its progress
// messages and what tests may change about it.
#pragma once

#include "platform/obs_install.h"
#include "sync/cancel_flag.h"
#include "sync/job_handle.h"
#include "sync/variant_record.h"
#include "tools/archive.h"
#include "tools/download.h"
#include "tools/http.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

// The result of a successful installation.
struct ObsInstallOutcome {
    std::string version;    // the copy's folder name under <data>/obs, e.g. "31.1.2"
    bool installed = false; // false: that version was already there and nothing was done

    bool operator==(const ObsInstallOutcome&) const = default;
};

// One message of an installation, in this order: Started; Progress, any
// number; Extracting, at most one, once the download is verified; then Done,
// Failed or Cancelled last.
struct ObsInstallEvent {
    struct Started {
        bool operator==(const Started&) const = default;
    };
    struct Progress {
        DownloadProgress progress; // label = the version
        bool operator==(const Progress&) const = default;
    };
    struct Extracting {
        std::string version;
        bool operator==(const Extracting&) const = default;
    };
    using Done = JobDone<ObsInstallOutcome>;
    using Failed = JobFailed;
    using Cancelled = JobCancelled; // the program's exit

    std::variant<Started, Progress, Extracting, Done, Failed, Cancelled> value;

    bool operator==(const ObsInstallEvent&) const = default;
};

// Where an installation reports its Progress and Extracting messages, on
// the installing thread, between two steps. It may throw to abandon the
// installation where it stands (the worker does when nobody listens).
using ObsInstallSink = std::function<void(ObsInstallEvent)>;

// What an installation depends on beyond the data folder. Production uses
// the defaults; tests point the addresses at a local server and shrink the
// limits.
struct ObsInstallSetup {
    ObsCopySource source = native_obs_copy_source();
    ServiceAddresses addresses;
    ExtractionLimits limits;
    uint64_t download_cap_bytes = DOWNLOAD_CAP_BYTES; // when the release announces no size
    // StandardInstallation: the executable to copy; none: the system's own
    // (standard_obs_executable).
    std::optional<std::filesystem::path> system_obs;
    // Raised at the program's exit: every request of the installation ends
    // within about a second.
    std::optional<CancelFlag> cancel;
};
