#include "app/installer_mode.h"

#include "files/folders.h"
#include "files/safe_write.h"
#include "obs/install_archive.h"
#include "obs/install_worker.h"
#include "platform/env.h"
#include "settings/config.h"

#include <charconv>

namespace fs = std::filesystem;

static ObsInstallRetryWaits retry_waits()
{
    ObsInstallRetryWaits waits = OBS_INSTALL_RETRY_WAITS;
    auto chosen = env_var("MORVELA_OBS_RETRY_WAIT_MS");
    if (!chosen)
        return waits;
    unsigned milliseconds = 0;
    auto [end, error] = std::from_chars(chosen->data(), chosen->data() + chosen->size(), milliseconds);
    if (error != std::errc() || end != chosen->data() + chosen->size())
        return waits;
    waits.fill(std::chrono::milliseconds(milliseconds));
    return waits;
}

static int install_and_record()
{
    auto data = data_dir();
    if (!data)
        return 1;
    const fs::path log = *data / "installation-obs.log";

    auto outcome = install_obs_with_retries(*data, ObsInstallSetup{}, retry_waits());
    if (!outcome) {
        (void)write_file_safely(log, outcome.error());
        return 1;
    }

    clean_obs_folder(*data, outcome->version);
    std::error_code ignored;
    fs::remove(log, ignored);
    // Read the settings only now: the window may have saved changes during
    // the installation's minutes, and saving an older copy would undo them.
    Config config = load_config(*data);
    config.obs_version = outcome->version;
    if (!save_config(config, *data))
        return 1;
    return 0;
}

int run_obs_installer_mode()
{
    // The mode's whole contract is its exit code and log: an exception
    // escaping a library must still end in code 1, not in an abort.
    try {
        return install_and_record();
    } catch (...) {
        return 1;
    }
}
