// The user's settings: one record, stored whole as "config.json" in the data
// folder.
//
//     Config config = load_config(*data_dir());   // never fails
//     config.dark_theme = true;
//     if (auto saved = save_config(config, *data_dir()); !saved)
//         show(saved.error());                       // ready-to-show sentence
//
// Reading is lenient as a whole and strict in detail: any fault in the file
// (bad JSON, a byte-order mark, a known key twice, a value of the wrong type,
// text after the object) gives every default, never a partial record; keys
// missing from the file take their defaults and unknown keys are skipped
// (and disappear at the next save). The three choices read a word they do
// not know (capitals included) as their default, as session/kinds.h reads
// it, and keep that word for the file (StoredChoice); no other value is
// validated: an out-of-range ui_scale is kept as it is, and the users of each
// field decide what it means.
//
// Both calls run on the caller's thread; the file has one writer at a time.
#pragma once

#include "session/kinds.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A choice as the settings file holds it. A word this version does not know
// (a newer version's choice) reads as the default value, and the word itself
// is written back unchanged, so that a newer version's setting survives a run
// of this one. Giving the choice a value, as the user does by picking one,
// forgets the word. Reads as its value wherever a value is expected.
template <class Value>
struct StoredChoice {
    Value value;
    std::optional<std::string> unknown_word; // the file's word when it names no value

    StoredChoice& operator=(Value picked)
    {
        value = picked;
        unknown_word.reset();
        return *this;
    }
    operator Value() const { return value; }

    friend bool operator==(const StoredChoice&, const StoredChoice&) = default;
};

// Fields in the file's key order. Absent optionals are written as null.
struct Config {
    std::optional<std::filesystem::path> recordings_dir; // absent: the default recordings folder
    StoredChoice<Quality> quality{Quality::Standard, {}}; // stored as its word
    StoredChoice<VisioKind> visio{VisioKind::Zoom, {}}; // stored as its word
    std::string marker_hotkey = "Ctrl+Alt+Shift+F9";     // notes an important moment
    std::string guest_hotkey = "Ctrl+Alt+Shift+F10";     // notes a new speaker
    bool auto_update_obs = true;
    uint64_t last_update_check = 0; // written back unchanged
    std::optional<std::string> obs_version; // the program's own OBS copy (its folder name under "obs")
    std::optional<std::filesystem::path> custom_obs; // an OBS executable chosen by the user
    bool first_run_done = false;                     // written back unchanged
    bool transcrire_apres_enregistrement = false;
    StoredChoice<SpeechModel> transcription_model{SpeechModel::Precis, {}}; // stored as its word
    std::string vocabulary;                     // prompt words for the speech engine
    bool transcription_asked = false;
    float ui_scale = 1.0f;                  // interface zoom, clamped to 0.8..1.4 where applied
    std::optional<std::string> mic_device;  // an AudioDevice id; absent: the system default
    std::optional<std::string> output_device; // an AudioDevice id; absent: the system default
    bool ask_consent = true;
    bool dark_theme = false;
    bool auto_summarize = false;
    bool auto_record = false;
    bool auto_stop = true;

    friend bool operator==(const Config&, const Config&) = default;
};

Config default_config();

// The settings in "config.json" of the data folder, or the defaults when the
// file is missing, unreadable or faulty in any way. Nothing is reported.
Config load_config(const std::filesystem::path& data_dir);

// The record in the bytes of a settings file, or why it is refused (a text
// nobody shows). Text after the object other than white space is refused.
[[nodiscard]] std::expected<Config, std::string> deserialize_config(std::string_view bytes);

// Writes the record to "config.json" in the data folder through the safe
// write, creating the folder when it is missing; the record is not changed.
// Texts that are not valid UTF-8 are written with U+FFFD in place of the
// faulty bytes, so that the file always reads back.
// Errors: "path contains invalid UTF-8 characters" (nothing written), or
// "Écriture de <full path>: <system error>".
//
// A ui_scale that is NaN or infinite would be saved as null, and null makes
// the whole file unreadable at the next start, losing every setting. Such a
// value is never written: the ui_scale already in the file is kept instead
// (the last finite value saved), or 1.0 when the file gives none.
[[nodiscard]] std::expected<void, std::string> save_config(const Config& config,
                                                           const std::filesystem::path& data_dir);
