#include "obs/obs_settings.h"

#include "files/read_file.h"
#include "files/safe_write.h"

#include <nlohmann/json.hpp>


namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// For the files that hold the WebSocket password: nobody but the owner may
// read them, not even the temporary file on its way.
std::expected<void, std::string> write_obs_secret_file(const fs::path& target, std::string_view bytes)
{
    if (auto written = write_file_safely(target, bytes, FileAccess::OwnerOnly); !written)
        return std::unexpected(write_error_text(target, written.error()));
    return {};
}

// OBS saves its global settings again while it runs, with the password in
// them and with the system's default access, so the settings folder itself
// is closed to other users.
std::expected<void, std::string> close_settings_folder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
        return std::unexpected(write_error_text(folder, error));
    return {};
}

// The keys of user.ini's [General] section.
constexpr std::string_view USER_GENERAL_KEYS = "Pre19Defaults=false\n"
                                               "Pre21Defaults=false\n"
                                               "Pre23Defaults=false\n"
                                               "Pre24.1Defaults=false\n"
                                               "ConfirmOnExit=false\n"
                                               "FirstRun=true\n";

// user.ini's sections after [General]: the notification-area icon, and the
// profile and collection OBS opens.
std::string user_window_and_basic_sections(const std::string& profile)
{
    std::string text = "[BasicWindow]\n"
                       "SysTrayEnabled=true\n"
                       "SysTrayWhenStarted=false\n"
                       "\n"
                       "[Basic]\n";
    text += "Profile=" + profile + "\n";
    text += "ProfileDir=" + profile + "\n";
    text += "SceneCollection=" + std::string(COLLECTION_NAME) + "\n";
    text += "SceneCollectionFile=" + std::string(COLLECTION_NAME) + ".json\n";
    text += "ConfigOnNewProfile=true\n";
    return text;
}

std::string user_ini_text(const std::string& profile)
{
    return "[General]\n" + std::string(USER_GENERAL_KEYS) + "\n" + user_window_and_basic_sections(profile);
}

// OBS up to 29 reads neither user.ini nor the plug-in's config.json: it takes
// the user settings and the WebSocket server's settings from global.ini. So
// global.ini carries them as well, and the same files serve old and new OBS.
// The [General] keys of both files share one section rather than relying on
// OBS to merge two sections of the same name.
std::string global_ini_text(const std::string& profile, uint16_t ws_port, std::string_view ws_password)
{
    std::string text = "[General]\n"
                       "MaxLogs=10\n"
                       "InfoIncrement=-1\n"
                       "EnableAutoUpdates=false\n";
    text += USER_GENERAL_KEYS;
    text += "\n"
            "[Audio]\n"
            "DisableAudioDucking=true\n"
            "\n";
    text += user_window_and_basic_sections(profile);
    text += "\n"
            "[OBSWebSocket]\n"
            "FirstLoad=false\n"
            "ServerEnabled=true\n";
    text += "ServerPort=" + std::to_string(ws_port) + "\n";
    text += "AuthRequired=true\n"
            "AlertsEnabled=false\n";
    text += "ServerPassword=" + std::string(ws_password) + "\n";
    return text;
}

} // namespace

std::expected<void, std::string> write_obs_file(const fs::path& target, std::string_view bytes)
{
    if (auto written = write_file_safely(target, bytes); !written)
        return std::unexpected(write_error_text(target, written.error()));
    return {};
}

std::string ws_config_json(uint16_t port, std::string_view password)
{
    json settings = {
        {"alerts_enabled", false}, {"auth_required", true},      {"first_load", false},
        {"server_enabled", true},  {"server_password", password}, {"server_port", port},
    };
    return settings.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<void, std::string> write_obs_config(const fs::path& obs_root, const std::vector<ProfileSpec>& profiles,
                                                  const SceneInputs& scene, uint16_t ws_port,
                                                  std::string_view ws_password)
{
    const fs::path settings = obs_settings_dir(obs_root);
    if (auto closed = close_settings_folder(settings); !closed)
        return closed;

    for (const ProfileSpec& spec : profiles) {
        const fs::path folder = settings / "basic" / "profiles" / profile_name(spec.quality);
        const std::string encoder = encoder_json(spec.quality);
        if (auto written = write_obs_file(folder / "basic.ini", basic_ini_text(spec)); !written)
            return written;
        if (auto written = write_obs_file(folder / "streamEncoder.json", encoder); !written)
            return written;
        if (auto written = write_obs_file(folder / "recordEncoder.json", encoder); !written)
            return written;
    }

    const fs::path collection = settings / "basic" / "scenes" / (std::string(COLLECTION_NAME) + ".json");
    if (auto written = write_obs_file(collection, scene_collection_json(scene)); !written)
        return written;

    if (profiles.empty())
        return std::unexpected("Aucun profil à écrire.");
    const std::string profile = profile_name(profiles.front().quality);

    if (auto written = write_obs_file(settings / "user.ini", user_ini_text(profile)); !written)
        return written;
    if (auto written = write_obs_secret_file(settings / "global.ini", global_ini_text(profile, ws_port, ws_password));
        !written)
        return written;
    const fs::path ws_settings = settings / "plugin_config" / "obs-websocket" / "config.json";
    return write_obs_secret_file(ws_settings, ws_config_json(ws_port, ws_password));
}

std::optional<std::string> read_ws_password(const fs::path& obs_root)
{
    const fs::path file = obs_settings_dir(obs_root) / "plugin_config" / "obs-websocket" / "config.json";
    std::optional<std::string> read = read_whole_file(file);
    if (!read)
        return std::nullopt;
    const std::string& text = *read;

    // Editors on Windows like to add a byte-order mark, some more than once.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    std::string_view rest = text;
    while (rest.starts_with(BOM))
        rest.remove_prefix(BOM.size());

    // The parser refuses bytes that are not UTF-8 and anything after the value.
    json document = json::parse(rest, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    auto password = document.find("server_password");
    if (password == document.end() || !password->is_string())
        return std::nullopt;
    std::string value = password->get<std::string>();
    if (value.empty())
        return std::nullopt;
    return value;
}
