#include "settings/config.h"

#include "files/read_file.h"
#include "files/safe_write.h"
#include "records/nearest_float.h"

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using FieldMember =
    std::variant<std::string Config::*, std::optional<std::string> Config::*, std::optional<fs::path> Config::*,
                 bool Config::*, uint64_t Config::*, float Config::*, StoredChoice<Quality> Config::*,
                 StoredChoice<VisioKind> Config::*, StoredChoice<SpeechModel> Config::*>;

struct Field {
    std::string_view key;
    FieldMember member;
};

// One table drives both the reader and the writer, so the file's key order
// and the types each key accepts cannot drift apart.
const std::array<Field, 22> FIELDS = {{
    {"recordings_dir", &Config::recordings_dir},
    {"quality", &Config::quality},
    {"visio", &Config::visio},
    {"marker_hotkey", &Config::marker_hotkey},
    {"guest_hotkey", &Config::guest_hotkey},
    {"auto_update_obs", &Config::auto_update_obs},
    {"last_update_check", &Config::last_update_check},
    {"obs_version", &Config::obs_version},
    {"custom_obs", &Config::custom_obs},
    {"first_run_done", &Config::first_run_done},
    {"transcrire_apres_enregistrement", &Config::transcrire_apres_enregistrement},
    {"transcription_model", &Config::transcription_model},
    {"vocabulary", &Config::vocabulary},
    {"transcription_asked", &Config::transcription_asked},
    {"ui_scale", &Config::ui_scale},
    {"mic_device", &Config::mic_device},
    {"output_device", &Config::output_device},
    {"ask_consent", &Config::ask_consent},
    {"dark_theme", &Config::dark_theme},
    {"auto_summarize", &Config::auto_summarize},
    {"auto_record", &Config::auto_record},
    {"auto_stop", &Config::auto_stop},
}};

template <class Member, class Value>
constexpr bool is_member_of = std::is_same_v<Member, Value Config::*>;

template <class Member>
constexpr bool is_choice = is_member_of<Member, StoredChoice<Quality>> ||
                           is_member_of<Member, StoredChoice<VisioKind>> ||
                           is_member_of<Member, StoredChoice<SpeechModel>>;

const Config DEFAULTS{};

// A choice's value for its stored word, or nothing for a word it does not know.
std::optional<Quality> known_value(Quality, std::string_view word)
{
    return value_of_word(QUALITY_CHOICES, word);
}
std::optional<VisioKind> known_value(VisioKind, std::string_view word)
{
    return value_of_word(VISIO_CHOICES, word);
}
std::optional<SpeechModel> known_value(SpeechModel, std::string_view word)
{
    return value_of_word(SPEECH_MODEL_CHOICES, word);
}

// An unknown word gives the choice's default, and is kept for the file.
template <class Value>
void read_choice(StoredChoice<Value>& choice, const StoredChoice<Value>& fallback, std::string word)
{
    if (auto known = known_value(fallback.value, word)) {
        choice = *known;
    } else {
        choice.value = fallback.value;
        choice.unknown_word = std::move(word);
    }
}

fs::path path_from_utf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Reads the settings object from nlohmann's event stream. Every event but the
// top object's own keys and values is only counted for depth: values of
// unknown keys must be well-formed, and the parser sees to that.
class ConfigReader {
public:
    Config config = default_config();
    std::string error;

    bool null()
    {
        return take([&](auto member) {
            using M = decltype(member);
            if constexpr (is_member_of<M, std::optional<std::string>> || is_member_of<M, std::optional<fs::path>>) {
                (config.*member).reset();
                return true;
            } else {
                return false;
            }
        });
    }

    bool boolean(bool value)
    {
        return take([&](auto member) {
            if constexpr (is_member_of<decltype(member), bool>) {
                config.*member = value;
                return true;
            } else {
                return false;
            }
        });
    }

    // Only negative integers come here.
    bool number_integer(json::number_integer_t value)
    {
        return take([&](auto member) {
            if constexpr (is_member_of<decltype(member), float>) {
                config.*member = static_cast<float>(value);
                return true;
            } else {
                return false;
            }
        });
    }

    bool number_unsigned(json::number_unsigned_t value)
    {
        return take([&](auto member) {
            using M = decltype(member);
            if constexpr (is_member_of<M, uint64_t>) {
                config.*member = value;
                return true;
            } else if constexpr (is_member_of<M, float>) {
                config.*member = static_cast<float>(value);
                return true;
            } else {
                return false;
            }
        });
    }

    // Numbers with a fraction or an exponent, and integers beyond 64 bits:
    // none of them is a valid last_update_check.
    bool number_float(json::number_float_t value, const std::string&)
    {
        return take([&](auto member) {
            if constexpr (is_member_of<decltype(member), float>) {
                config.*member = nearest_float(value);
                return true;
            } else {
                return false;
            }
        });
    }

    bool string(std::string& value)
    {
        return take([&](auto member) {
            using M = decltype(member);
            if constexpr (is_member_of<M, std::string> || is_member_of<M, std::optional<std::string>>) {
                config.*member = std::move(value);
                return true;
            } else if constexpr (is_choice<M>) {
                read_choice(config.*member, DEFAULTS.*member, std::move(value));
                return true;
            } else if constexpr (is_member_of<M, std::optional<fs::path>>) {
                // An empty string is an empty path, not an absent one.
                config.*member = path_from_utf8(value);
                return true;
            } else {
                return false;
            }
        });
    }

    bool binary(json::binary_t&) { return fail("valeur binaire inattendue"); }

    bool start_object(std::size_t) { return open_container(); }
    bool start_array(std::size_t)
    {
        if (depth_ == 0)
            return fail("le fichier ne contient pas un objet");
        return open_container();
    }
    bool end_object() { return close_container(); }
    bool end_array() { return close_container(); }

    bool key(std::string& name)
    {
        if (depth_ != 1)
            return true;
        pending_.reset();
        for (size_t i = 0; i < FIELDS.size(); ++i) {
            if (FIELDS[i].key != name)
                continue;
            if (seen_[i])
                return fail("clé « " + name + " » en double");
            seen_[i] = true;
            pending_ = i;
            break;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& exception)
    {
        return fail(std::string("JSON invalide : ") + exception.what());
    }

private:
    int depth_ = 0;
    std::optional<size_t> pending_; // the known key whose value comes next
    std::bitset<FIELDS.size()> seen_;

    bool fail(std::string why)
    {
        if (error.empty())
            error = std::move(why);
        return false;
    }

    // A scalar: the top object's member value, or something to skip.
    template <class Assign>
    bool take(Assign assign)
    {
        if (depth_ == 0)
            return fail("le fichier ne contient pas un objet");
        if (depth_ > 1 || !pending_)
            return true;
        size_t index = *pending_;
        pending_.reset();
        if (!std::visit(assign, FIELDS[index].member))
            return fail("type incorrect pour « " + std::string(FIELDS[index].key) + " »");
        return true;
    }

    bool open_container()
    {
        if (depth_ == 1 && pending_)
            return fail("type incorrect pour « " + std::string(FIELDS[*pending_].key) + " »");
        ++depth_;
        return true;
    }

    bool close_container()
    {
        --depth_;
        return true;
    }
};

// Texts as JSON strings, characters as their UTF-8 bytes, control characters
// escaped (\b \t \n \f \r, \u00xx for the others). Invalid UTF-8 in a text
// becomes U+FFFD: written raw it would make the whole file unreadable.
std::string text_value(const std::string& text)
{
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> path_value(const fs::path& path)
{
    try {
        std::u8string utf8 = path.u8string();
        return json(std::string(utf8.begin(), utf8.end())).dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The shortest text that reads back as the same float, always with a
// fraction or an exponent so that it reads as a float ("1.0", "0.85").
std::string float_value(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::optional<std::string> member_value(const std::string& text) { return text_value(text); }
std::optional<std::string> member_value(const std::optional<std::string>& text)
{
    return text ? text_value(*text) : "null";
}
std::optional<std::string> member_value(const std::optional<fs::path>& path)
{
    return path ? path_value(*path) : "null";
}
std::optional<std::string> member_value(bool value) { return value ? "true" : "false"; }
std::optional<std::string> member_value(uint64_t value) { return std::to_string(value); }
std::optional<std::string> member_value(float value) { return float_value(value); }
template <class Value>
std::optional<std::string> member_value(const StoredChoice<Value>& choice)
{
    return text_value(choice.unknown_word ? *choice.unknown_word : std::string(choice_of(choice.value).word));
}

// The file's bytes; the caller has made ui_scale finite.
std::expected<std::string, std::string> serialize_config(const Config& config)
{
    std::string out = "{";
    for (size_t i = 0; i < FIELDS.size(); ++i) {
        auto value = std::visit([&](auto member) { return member_value(config.*member); }, FIELDS[i].member);
        if (!value)
            return std::unexpected("path contains invalid UTF-8 characters");
        out += i == 0 ? "\n  \"" : ",\n  \"";
        out += FIELDS[i].key;
        out += "\": ";
        out += *value;
    }
    out += "\n}";
    return out;
}

} // namespace

Config default_config()
{
    return Config{};
}

std::expected<Config, std::string> deserialize_config(std::string_view bytes)
{
    // The parser would skip a byte-order mark silently; the file must not have one.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("le fichier commence par une marque d'ordre des octets");
    // The parser also takes a NUL byte for the end of the text, so a file
    // holding the object, a NUL and anything at all would be read. No JSON
    // text holds a raw NUL anywhere.
    if (bytes.find('\0') != std::string_view::npos)
        return std::unexpected("le fichier contient un octet nul");
    ConfigReader reader;
    try {
        // Strict: after the object only white space may follow.
        if (!json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true, false))
            return std::unexpected(reader.error.empty() ? "JSON invalide" : reader.error);
    } catch (const std::exception& exception) {
        return std::unexpected(std::string("JSON invalide : ") + exception.what());
    }
    return reader.config;
}

Config load_config(const fs::path& data_dir)
{
    auto bytes = read_whole_file(data_dir / "config.json");
    if (!bytes)
        return default_config();
    auto config = deserialize_config(*bytes);
    if (!config)
        return default_config();
    return *config;
}

std::expected<void, std::string> save_config(const Config& config, const fs::path& data_dir)
{
    Config record = config;
    if (!std::isfinite(record.ui_scale)) {
        float saved = load_config(data_dir).ui_scale;
        record.ui_scale = std::isfinite(saved) ? saved : default_config().ui_scale;
    }
    auto bytes = serialize_config(record);
    if (!bytes)
        return std::unexpected(bytes.error());

    fs::path file = data_dir / "config.json";
    if (auto written = write_file_safely(file, *bytes); !written)
        return std::unexpected(write_error_text(file, written.error()));
    return {};
}
