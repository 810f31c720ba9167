// The records App is made of: what one part of the window keeps between
// frames, each changing together. Pages and steps that need only one of
// them include this header, not app/app.h.
#pragma once

#include "app/desktop_services.h"
#include "app/jobs.h"
#include "hotkey/hotkey.h"
#include "obs/install_types.h"
#include "platform/monitors.h"
#include "recorder/readiness.h"
#include "session/kinds.h"
#include "session/listing.h"
#include "sync/channel.h"
#include "sync/job_handle.h"
#include "sync/latest_result.h"
#include "sync/repaint.h"
#include "sync/worker_thread.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The amber banner of the record page, with the folder its button opens.
struct FinishedBanner {
    std::string text;
    std::filesystem::path folder;
};

// The pages, in the order of the top bar.
enum class Page : uint8_t {
    Home = 0,           // Accueil
    Record = 1,         // Enregistrer
    Recordings = 2,     // Enregistrements
    Transcribe = 3,     // Transcrire
    Settings = 4,       // Réglages
};

// Three levels in dB: meeting sound, microphone, application sound.
using LevelTriple = std::array<std::optional<float>, 3>;

// One write of config.json, made off the frame, and whether its failure goes
// to the banner (the write inside start_recording stays silent).
struct SettingsWrite {
    std::optional<std::string> error; // "Écriture de …: …"; none when written
    bool shown = true;
};
// The longest App::on_exit waits for a settings write under way.
inline constexpr std::chrono::milliseconds settings_save_exit_bound{5000};
// The longest App::on_exit waits, in all, for the workers it has just
// stopped (jobs, update checks and download, OBS installation): a job's
// child program is killed within 200 ms of the flag, a request ends within
// about a second.
inline constexpr std::chrono::milliseconds workers_exit_bound{3000};

// A recordings folder chosen in the settings, created off the frame before
// it is taken.
struct FolderCreation {
    uint64_t request = 0; // the number of the folder typed or chosen it answers (App::recordings_dir_request)
    uint64_t banner = 0;  // the banner shown when it was asked for (App::banners_shown)
    std::filesystem::path folder;
    std::optional<std::string> error; // "Dossier inutilisable (…) : …"; none when the folder exists
};

// The window's three questions, each open while its flag is set, and a close
// waiting for the recording's end. The stop and close questions and
// close_after_stop belong to the recording active when they were set and end
// with it; the consent question exists only while no recording is active.
struct Questions {
    bool consent = false;          // "Accord du formateur", before a start by hand
    bool stop = false;             // "Terminer la session ?"
    bool close = false;            // "Un enregistrement est en cours"
    bool close_after_stop = false; // close the window as soon as the recording has ended
};

// A short green confirmation and when it was set.
struct Flash {
    std::string text;
    AppClock::time_point at;
};

// The settings page's tabs; the page's table gives each its name, place and
// content.
enum class SettingsTab : uint8_t { General, Display, Audio, Recording, Transcription, Hotkeys, About };

// What the settings page keeps between frames.
struct SettingsPageState {
    SettingsTab tab = SettingsTab::General;
    std::string zoom_text; // the zoom's value field while it is edited
    std::string recordings_dir_text; // the recordings folder's field; App::apply_recordings_dir takes it
};

// What the record page keeps between frames: the new recording's choices
// that are not settings (its readiness rows are page facts, page_facts.h).
struct RecordPageState {
    std::string session_name;
    float planned_hours = 3.0f;
    bool uses_headset = true;
};

// The state each page keeps for itself.
struct PageStates {
    SettingsPageState settings;
    RecordPageState record;
    std::string transcribe_path; // the Transcrire page's file field
};

// The OBS copy being installed, and what the preparation screen shows of it.
struct ObsInstallView {
    std::optional<JobHandle<ObsInstallEvent>> job;
    std::optional<std::pair<uint64_t, uint64_t>> progress; // bytes done, bytes total
    std::optional<std::string> error;
    bool auto_started = false; // the preparation screen starts one installation by itself, once
};

// The sound test: a short recording whose loudest levels tell whether the
// microphone and the meeting were heard.
struct SoundTest {
    bool running = false; // the active recording is a sound test
    LevelTriple peaks;
    bool mic_heard = false;
    bool meeting_heard = false;
    std::optional<std::filesystem::path> file; // the last test's video, to listen to again
};

// One global hotkey: its listener while a recording runs, and its settings
// field. Each hotkey gets one try per recording.
struct HotkeySlot {
    std::optional<HotkeyListener> listener;
    bool tried = false;
    std::string text;                 // the settings field's text
    std::optional<std::string> error; // shown under the field
};
inline constexpr size_t MARKER_HOTKEY = 0; // "Marquer un moment important"
inline constexpr size_t GUEST_HOTKEY = 1;  // "Nouvel intervenant"

// The watch on the meeting window for automatic recording.
struct ZoomWatch {
    bool auto_started = false; // the running recording was started by the watch
    std::optional<AppClock::time_point> last_look;
    std::optional<AppClock::time_point> absent_since;
    bool window_seen = false;
    // An automatic start waiting for the free-space measure asked when the
    // meeting appeared: the disk row is judged on the folder as it is now.
    std::optional<AppClock::time_point> start_asked_at;
};
