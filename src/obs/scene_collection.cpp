/*
 * Builds the JSON scene collection for the copy. It has one scene holding a screen capture item,
 * and an application audio item when needed, plus the desktop sound and the microphone as the
 * collection's global audio devices on tracks 1 and 2. source_json gives every source the same
 * full set of fields, and scene_item_json places every item the same way. The source kinds and the
 * form of their settings come from ObsCaptureSources, so no kind name is fixed here.
 * app_audio_window_spec builds the window specifier text that the application audio source can
 * take.
 */
#include "obs/scene_collection.h"

#include "obs/copy_layout.h"

#include <charconv>

using nlohmann::json;

namespace {

// Fixed identities: OBS keeps sources apart by uuid, and the same ones in
// every collection we write keep OBS's own references stable.
constexpr std::string_view SCREEN_UUID = "61e48734-0004-48e6-ba4a-1493f43179cf";
constexpr std::string_view APP_AUDIO_UUID = "20cf8df9-77bb-4da2-a6b4-c44b1dbffb91";
constexpr std::string_view SCENE_UUID = "5a47aa8f-06e0-41ae-9243-a7e1533b72c3";
constexpr std::string_view DESKTOP_AUDIO_UUID = "adf00b68-068b-48af-9bb2-60fce7591274";
constexpr std::string_view MICROPHONE_UUID = "ed9d01e1-7a74-43f3-ac31-de228919e544";
// Only the scene carries this one, as its canvas_uuid.
constexpr std::string_view MAIN_CANVAS_UUID = "6c69626f-6273-4c00-9d88-c5136d61696e";

// The scene items, current_scene, current_program_scene and scene_order refer to sources by these
// names, so each must match its source's name exactly.
constexpr std::string_view SCREEN_NAME = "Capture d'écran";
constexpr std::string_view SCENE_NAME = "Scène";

// OBS's bit masks of audio tracks.
constexpr uint32_t NO_TRACK = 0;
// Each source's mixers is one bit: the desktop sound on track 1, the microphone on track 2, the
// application audio on track 3.
constexpr uint32_t TRACK_1 = 1;
constexpr uint32_t TRACK_2 = 2;
constexpr uint32_t TRACK_3 = 4;

// The OBS version that the sources say saved them (0x21000001).
constexpr uint32_t PREVIOUS_VERSION = 553648129;

// Each of the six audio hotkeys gets an empty binding list, so no key is bound to any of them.
json audio_hotkeys()
{
    json hotkeys = json::object();
    for (const char* name : {"libobs.monitor-off", "libobs.monitor-on", "libobs.mute", "libobs.push-to-mute",
                             "libobs.push-to-talk", "libobs.unmute"})
        hotkeys[name] = json::array();
    return hotkeys;
}

// The kind fills both "id" and "versioned_id". The settings and hotkeys are moved into the result.
json source_json(std::string_view uuid, std::string_view name, std::string_view kind, uint32_t mixers,
                 json settings, json hotkeys)
{
    return json{
        {"balance", 0.5},
        {"deinterlace_field_order", 0},
        {"deinterlace_mode", 0},
        {"enabled", true},
        {"flags", 0},
        {"hotkeys", std::move(hotkeys)},
        {"id", kind},
        {"mixers", mixers},
        {"monitoring_enabled", false},
        {"monitoring_type", 0},
        {"muted", false},
        {"name", name},
        {"prev_ver", PREVIOUS_VERSION},
        {"private_settings", json::object()},
        {"push-to-mute", false},
        {"push-to-mute-delay", 0},
        {"push-to-talk", false},
        {"push-to-talk-delay", 0},
        {"settings", std::move(settings)},
        {"sync", 0},
        {"uuid", uuid},
        {"versioned_id", kind},
        {"volume", 1.0},
    };
}

// In the MonitorId form, the id is passed as it is. Otherwise it must be a whole non-negative
// decimal number. Example: "1" gives {"screen":1}, while "1a", "-2", " 1" and a value too large
// for int32 all give an empty object.
json screen_settings(const std::optional<std::string>& monitor_id, ScreenSetting form)
{
    if (!monitor_id)
        return json::object();
    if (form == ScreenSetting::MonitorId)
        return json{{"monitor_id", *monitor_id}};

    // An id that is no index leaves the choice to OBS, as no id at all does.
    const std::string& id = *monitor_id;
    int32_t index = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), index);
    if (id.empty() || error != std::errc() || end != id.data() + id.size() || index < 0)
        return json::object();
    return json{{"screen", index}};
}

json xy(json x, json y)
{
    return json{{"x", std::move(x)}, {"y", std::move(y)}};
}

} // namespace

// Each item sits at the origin with a scale of 1, no crop and no bounds, and scale_ref is the
// canvas size. item_id must be unique within the scene.
json scene_item_json(std::string_view name, std::string_view source_uuid, uint32_t item_id, uint32_t base_width,
                     uint32_t base_height)
{
    return json{
        {"align", 5},
        {"blend_method", "default"},
        {"blend_type", "normal"},
        {"bounds", xy(0.0, 0.0)},
        {"bounds_align", 0},
        {"bounds_crop", false},
        {"bounds_type", 0},
        {"crop_bottom", 0},
        {"crop_left", 0},
        {"crop_right", 0},
        {"crop_top", 0},
        {"group_item_backup", false},
        {"hide_transition", json{{"duration", 300}}},
        {"id", item_id},
        {"locked", false},
        {"name", name},
        {"pos", xy(0.0, 0.0)},
        {"private_settings", json::object()},
        {"rot", 0.0},
        {"scale", xy(1.0, 1.0)},
        {"scale_filter", "disable"},
        {"scale_ref", xy(base_width, base_height)},
        {"show_transition", json{{"duration", 300}}},
        {"source_uuid", source_uuid},
        {"visible", true},
    };
}

json audio_source_json(std::string_view uuid, std::string_view name, std::string_view kind, uint32_t mixers,
                       const std::optional<std::string>& device_id)
{
    // With no device chosen, the setting is the id "default".
    json settings = {{"device_id", device_id.value_or("default")}};
    return source_json(uuid, name, kind, mixers, std::move(settings), audio_hotkeys());
}

std::string scene_collection_json(const SceneInputs& inputs, const ObsCaptureSources& sources)
{
    const uint32_t width = inputs.base_width;
    const uint32_t height = inputs.base_height;
    const std::optional<std::string>& output = inputs.output_device;

    json source_list = json::array();
    json items = json::array();

    // The screen capture is the first source and item 1. It has no audio track and no hotkeys.
    source_list.push_back(source_json(SCREEN_UUID, SCREEN_NAME, sources.screen_kind, NO_TRACK,
                                      screen_settings(inputs.monitor_id, sources.screen_setting), json::object()));
    items.push_back(scene_item_json(SCREEN_NAME, SCREEN_UUID, 1, width, height));

    // The application audio is added when a window is given, or always under EveryRecording. In
    // the Window form without a specifier, the window setting is the empty string.
    if (inputs.window_spec || sources.app_audio_when == AppAudioWhen::EveryRecording) {
        json settings = sources.app_audio_setting == AppAudioSetting::Window
                            ? json{{"window", inputs.window_spec.value_or("")}}
                            : json{{"device_id", output.value_or("default")}};
        source_list.push_back(source_json(APP_AUDIO_UUID, APP_AUDIO_INPUT, sources.app_audio_kind, TRACK_3,
                                          std::move(settings), audio_hotkeys()));
        items.push_back(scene_item_json(APP_AUDIO_INPUT, APP_AUDIO_UUID, 2, width, height));
    }

    // Item ids run from 1 to the count, so id_counter is the highest id given: 1 or 2.
    const size_t item_count = items.size();
    json scene_settings = {{"custom_size", false}, {"id_counter", item_count}, {"items", std::move(items)}};
    json scene = source_json(SCENE_UUID, SCENE_NAME, "scene", NO_TRACK, std::move(scene_settings),
                             json{{"OBSBasic.SelectScene", json::array()}});
    // This is added after source_json because only the scene has a canvas.
    scene["canvas_uuid"] = MAIN_CANVAS_UUID;
    source_list.push_back(std::move(scene));

    // The two audio devices are keys of the collection itself, not scene items. "Fondu" is named
    // as the current transition while the transitions list is left empty.
    json collection = {
        {"AuxAudioDevice1",
         audio_source_json(MICROPHONE_UUID, MICROPHONE_INPUT, sources.microphone_kind, TRACK_2, inputs.mic_device)},
        {"DesktopAudioDevice1",
         audio_source_json(DESKTOP_AUDIO_UUID, DESKTOP_AUDIO_INPUT, sources.desktop_audio_kind, TRACK_1, output)},
        {"canvases", json::array()},
        {"current_program_scene", SCENE_NAME},
        {"current_scene", SCENE_NAME},
        {"current_transition", "Fondu"},
        {"groups", json::array()},
        {"name", std::string(COLLECTION_NAME)},
        {"preview_locked", false},
        {"quick_transitions", json::array()},
        {"resolution", xy(width, height)},
        {"saved_projectors", json::array()},
        {"scaling_enabled", false},
        {"scene_order", json::array({json{{"name", SCENE_NAME}}})},
        {"sources", std::move(source_list)},
        {"transition_duration", 300},
        {"transitions", json::array()},
        {"version", 2},
    };
    // With the replace handler, invalid UTF-8 is substituted rather than thrown. Any other json
    // exception gives an empty string.
    try {
        return collection.dump(2, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return {};
    }
}

// Only '#' and ':' are escaped, so an escaped part never holds the ':' that separates parts.
// Example: "a:b#c" becomes "a#3Ab#23c".
static std::string escape_spec_part(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '#')
            escaped += "#23";
        else if (c == ':')
            escaped += "#3A";
        else
            escaped += c;
    }
    return escaped;
}

// The three parts are joined by ':'. Only the title and the class are escaped; exe is added
// unchanged.
std::string app_audio_window_spec(std::string_view title, std::string_view class_name, std::string_view exe)
{
    return escape_spec_part(title) + ":" + escape_spec_part(class_name) + ":" + std::string(exe);
}
