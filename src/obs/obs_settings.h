// OBS's whole working configuration, rewritten inside the OBS copy before
// every launch: the three quality profiles, the scene collection, the user
// and global settings, and the settings of OBS's WebSocket server with the
// password of this launch. Nothing OBS or the user saved is relied on.
//
//     auto specs = profile_specs(quality, recordings_dir, encoder, width, height);
//     if (auto written = write_obs_config(*obs_root_of_exe(exe), specs, inputs, 4455, password); !written)
//         return std::unexpected(written.error()); // "Écriture de …: …"
//
// The copy's settings live in <root>/config/obs-studio, where OBS keeps them
// when it runs from that copy (portable mode on Windows, XDG_CONFIG_HOME set
// to <root>/config on Linux). Every function that reads or writes OBS's files
// goes through obs_settings_dir.
//
// The password is a secret: the files that hold it are readable by their
// owner alone from the moment they are created, and it never appears in an
// error text. Call from one thread at a time, while OBS is not running from
// the copy.
#pragma once

#include "obs/profile.h"
#include "obs/copy_layout.h"
#include "obs/scene_collection.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


// Writes, in this order: each profile's basic.ini, streamEncoder.json and
// recordEncoder.json (basic/profiles/<name>/), the scene collection
// (basic/scenes/Vardelis.json), user.ini, global.ini and the WebSocket
// server's plugin_config/obs-websocket/config.json. The first profile names
// the profile OBS opens. The first failed write ends the call with
// "Écriture de <path>: <system error>"; an empty profile list fails with
// "Aucun profil à écrire." once the scene collection is written.
[[nodiscard]] std::expected<void, std::string> write_obs_config(const std::filesystem::path& obs_root,
                                                                const std::vector<ProfileSpec>& profiles,
                                                                const SceneInputs& scene, uint16_t ws_port,
                                                                std::string_view ws_password);

// Replaces one file safely; the failure is "Écriture de <path>: <system error>".
[[nodiscard]] std::expected<void, std::string> write_obs_file(const std::filesystem::path& target,
                                                              std::string_view bytes);

// The WebSocket server's settings, compact, keys sorted.
std::string ws_config_json(uint16_t port, std::string_view password);

// The password stored in the copy's WebSocket server settings: a non-empty
// "server_password" string of the top-level object, after any number of
// leading byte-order marks. Nothing on any problem.
std::optional<std::string> read_ws_password(const std::filesystem::path& obs_root);
