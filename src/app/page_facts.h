// What the pages show of the disk and of the system, in one record the App
// owns: the recordings rows, the disk facts (the tools, the panel's videos),
// the audio-device lists, the desktop as the readiness rows judge it (its
// windows, the recordings folder's free space) and the local time. Each is
// read on a helper thread of its own (a LatestResult); a page draws whatever
// was last read and never waits.
//
// When each is read again is decided in one place, the schedule table of
// page_facts_steps.cpp, run once a frame by read_page_facts (app_steps.h)
// before the pages draw. A fact is read again while a page shows it, when:
//  - an event of its row is raised (raise_fact_trigger below: a job started
//    or ended, another page shown, a video chosen, a page's button);
//  - what it is read from changed (another recordings folder, data folder
//    or panel video);
//  - its interval has passed since it was last asked.
// A reading asked for by an event wakes the window when it lands; one asked
// for by its interval waits for the next frame, which an idle window draws
// every 2 s anyway.
//
//     raise_fact_trigger(app.facts, FactTrigger::JobEnded); // from a step
//     read_page_facts(app);                                  // once a frame
//     draw(app.facts.recordings.latest());                   // none until read
//
// Interface thread.
#pragma once

#include "app/app_records.h"
#include "app/disk_facts.h"
#include "app/recordings_scan.h"
#include "audio_devices/device_lists.h"
#include "platform/local_time.h"
#include "recorder/readiness.h"
#include "sync/latest_result.h"
#include "visio/meeting_window.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// The desktop as the readiness rows judge it.
struct SystemReading {
    std::vector<WindowInfo> windows;             // the visible windows (the meeting's sound advice)
    std::optional<std::filesystem::path> folder; // the recordings folder measured; none without one
    std::optional<uint64_t> free_bytes;          // its free space; none when unmeasurable
    AppClock::time_point asked_at;               // when the window asked, on its clock
};

// The facts, one reader each; the schedule table has a row per fact.
enum class PageFact : uint8_t { Recordings, Disk, Devices, System, Clock };
inline constexpr size_t PAGE_FACT_COUNT = 5;

// The events that ask facts again; the table says which facts each asks.
enum class FactTrigger : uint8_t {
    JobStarted,   // a transcription or an AI formatting started
    JobEnded,     // a job's final event, or a recording's end
    PageShown,    // another page or settings tab is shown
    VideoChosen,  // a page chose a video, the same one again included
    ChecksAsked,  // the readiness rows asked again (a page's click, the automatic start)
    DevicesAsked, // "Actualiser la liste"
};

// One fact's place in the schedule.
struct FactAsk {
    uint8_t pending = 0;                          // FactTrigger bits raised since the last ask
    std::optional<AppClock::time_point> asked_at; // none: never asked
    std::vector<std::filesystem::path> inputs;    // what the last ask read from
};

struct PageFacts {
    explicit PageFacts(const RepaintHandle& repaint)
        : recordings(repaint), disk(repaint), devices(repaint), system(repaint), clock(repaint)
    {
    }

    // The readers; latest() is what the pages show, none until first read.
    RecordingsScan recordings;              // Accueil's and Enregistrements' rows
    LatestResult<DiskFacts> disk;           // the tools and the panel's videos
    LatestResult<AudioDeviceLists> devices; // the Audio tab's lists
    LatestResult<SystemReading> system;     // the readiness rows' windows and free space
    LatestResult<LocalTime> clock;          // Accueil's clock, the record page's day folder

    // Derived at each read_page_facts from the above and the settings.
    std::optional<std::filesystem::path> recordings_dir; // effective_recordings_dir of the setting
    std::vector<CheckRow> checks;                        // the record page's readiness rows

    // The schedule's memory.
    std::array<FactAsk, PAGE_FACT_COUNT> asks;
    std::optional<Page> shown_page;
    std::optional<SettingsTab> shown_tab;
};

// Notes an event for every fact whose row lists it; read_page_facts asks
// them at its next run (a fact no page shows waits until one does).
void raise_fact_trigger(PageFacts& facts, FactTrigger trigger);

// Waits until no reader runs or `deadline` passes; true when all are idle.
// For the program's exit and for tests, never inside a frame.
bool wait_page_facts_idle(PageFacts& facts, std::chrono::steady_clock::time_point deadline);
