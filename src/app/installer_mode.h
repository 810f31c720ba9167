// The headless OBS-installation mode (`morvela --installer-obs`): installs
// or updates the program's OBS copy in the data folder, records the outcome
// and gives the process's exit code. No window opens.
//
//     return run_obs_installer_mode();   // from main, on the main thread
//
// Exit code 0: the copy is in place and config.json names its version;
// "installation-obs.log" in the data folder is removed. Exit code 1: no data
// folder (nothing written), or the installation failed after five attempts
// ("installation-obs.log" holds the last reason, UTF-8 without line end), or
// the settings could not be saved afterwards (no log).
//
// For tests only, MORVELA_OBS_RETRY_WAIT_MS replaces each wait between two
// attempts (normally 4, 8, 16 and 30 s) by that many milliseconds.
#pragma once

int run_obs_installer_mode();
