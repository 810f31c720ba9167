// Downloading the update installer that a checked manifest names, and
// starting it.
//
//     std::atomic<uint64_t> received{0};              // the window reads it while drawing
//     DownloadResult result = download_update(manifest, update_installer_folder(), received, HttpsOnly::Yes);
//     if (result) (void)run_installer(*result);       // then the program closes
//
// The installer is written under its final name, hashed while it streams,
// and deleted on any failure once it exists; it becomes executable only
// after its size and digest match the manifest. download_update blocks (up
// to 900 s) and runs on the download thread (update/workers.h);
// run_installer never waits for the installer.
#pragma once

#include "update/check.h"
#include "update/manifest.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Bytes received so far by a download, shared by the download thread, which
// stores it after every block, and the window, which reads it.
using DownloadedBytes = std::shared_ptr<std::atomic<uint64_t>>;

// The one message of the download thread: the installer's full path, or a
// ready-to-show French sentence.
using DownloadResult = std::expected<std::filesystem::path, std::string>;

// Bytes written and hashed at a time.
inline constexpr size_t INSTALLER_BLOCK_BYTES = 64 * 1024;
// The time limit of the whole download.
inline constexpr std::chrono::seconds INSTALLER_TIME_LIMIT{900};

// What the installer is started with: install quietly, close the running
// program, start the new version.
inline constexpr std::string_view INSTALLER_SWITCHES[] = {"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART",
                                                          "/CLOSEAPPLICATIONS", "/RELAUNCH=1"};

// "Morvela-installateur-<version>.exe", the version as the manifest writes it.
std::string installer_file_name(std::string_view version);

// Downloads the manifest's installer into `folder` (created for the user
// alone, see platform/private_files.h), storing the bytes received in
// `received` after every block. Failures, the file deleted once it exists:
// "Le téléchargement de la mise à jour a échoué (<stage>). Réessayez plus
// tard." with the stage "dossier temporaire", "écriture", "connexion" or
// "réception"; "Le fichier de mise à jour est plus gros que prévu : abandon."
// as soon as more bytes than the manifest's size arrive; "Le fichier de mise
// à jour reçu est incomplet ou abîmé : il n'a pas été installé." when the
// size or digest differ at the end. A raised `cancel` ends the transfer
// within about a second, as a failed "connexion" or "réception".
[[nodiscard]] DownloadResult download_update(const Manifest& manifest, const std::filesystem::path& folder,
                                             std::atomic<uint64_t>& received, HttpsOnly https_only,
                                             const std::optional<std::filesystem::path>& ca_file = {},
                                             const std::optional<CancelFlag>& cancel = std::nullopt);

// Starts the installer detached with INSTALLER_SWITCHES, in its own session
// and with no streams, and returns at once. The only error is the system's
// refusal to start it ("Impossible de lancer <path> : <system error>").
[[nodiscard]] std::expected<void, std::string> run_installer(const std::filesystem::path& installer);
