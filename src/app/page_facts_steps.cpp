// The page facts' one schedule (page_facts.h): a table says, for each fact,
// which events ask it again, at what interval, while which page shows it and
// what it is read from; read_page_facts runs the table once a frame, before
// the pages draw, and derives the readiness rows from what was read.
#include "app/app_steps.h"

#include "app/app.h"
#include "files/folders.h"
#include "text/unicode_text.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr uint8_t bit(FactTrigger trigger)
{
    return static_cast<uint8_t>(1u << static_cast<unsigned>(trigger));
}

template <typename... Triggers>
constexpr uint8_t bits(Triggers... triggers)
{
    return (bit(triggers) | ...);
}

bool idle_or_finished(const RecState& state)
{
    return is<RecState::Idle>(state) || is<RecState::Finished>(state);
}

// ---- Which page shows what ----

bool always_shown(const App&)
{
    return true;
}

bool recordings_shown(const App& app)
{
    return app.page == Page::Home || app.page == Page::Recordings;
}

bool devices_shown(const App& app)
{
    return app.page == Page::Settings && app.pages.settings.tab == SettingsTab::Audio;
}

// The record page's rows before a start, and the automatic start, which
// judges them wherever the window is.
bool system_shown(const App& app)
{
    return (app.page == Page::Record && idle_or_finished(app.rec_state)) || app.zoom.start_asked_at.has_value();
}

// Accueil's clock and the record page's day folder.
bool clock_shown(const App& app)
{
    return app.page == Page::Home || app.page == Page::Record;
}

// ---- What each is read from; a change asks it again ----

std::vector<fs::path> nothing_read_from(const App&)
{
    return {};
}

std::vector<fs::path> recordings_folder(const App& app)
{
    return {app.facts.recordings_dir.value_or(fs::path())};
}

// The videos a transcription panel may show: the Transcrire page's file, as
// that page trims it, and the recording just finished.
std::vector<fs::path> panel_videos(const App& app)
{
    std::vector<fs::path> videos;
    if (const std::string_view typed = trim_white_space(app.pages.transcribe_path); !typed.empty())
        videos.emplace_back(std::string(typed));
    if (const auto* finished = get_if<RecState::Finished>(app.rec_state))
        videos.push_back(finished->video);
    return videos;
}

// The data folder, then the panel's videos.
std::vector<fs::path> disk_facts_inputs(const App& app)
{
    std::vector<fs::path> inputs = panel_videos(app);
    inputs.insert(inputs.begin(), app.data_folder.value_or(fs::path()));
    return inputs;
}

// ---- The readings ----

void ask_recordings(App& app, WakeWindow wake)
{
    start_recordings_scan(app.facts.recordings, app.facts.recordings_dir, wake);
}

void ask_disk_facts(App& app, WakeWindow wake)
{
    app.facts.disk.request([folder = app.data_folder, videos = panel_videos(app)] {
        return read_disk_facts(folder, videos);
    }, wake);
}

// A list that cannot be read stays empty, as when the system has no device.
AudioDeviceLists read_device_lists(const std::function<std::vector<AudioDevice>(AudioDirection)>& list)
{
    AudioDeviceLists lists;
    for (auto [direction, devices] : {std::pair{AudioDirection::Microphones, &lists.mic_devices},
                                      std::pair{AudioDirection::Outputs, &lists.output_devices}}) {
        try {
            if (list)
                *devices = list(direction);
        } catch (...) {
            devices->clear();
        }
    }
    lists.devices_loaded = true;
    return lists;
}

void ask_devices(App& app, WakeWindow wake)
{
    app.facts.devices.request([list = app.services.list_audio_devices] { return read_device_lists(list); }, wake);
}

void ask_system(App& app, WakeWindow wake)
{
    app.facts.system.request([windows = app.services.visible_windows, measure = app.services.free_disk_bytes,
                              folder = app.facts.recordings_dir, at = app.now()] {
        SystemReading reading{.windows = windows ? windows() : std::vector<WindowInfo>{}, .folder = folder,
                              .free_bytes = std::nullopt, .asked_at = at};
        if (folder && measure)
            reading.free_bytes = measure(*folder);
        return reading;
    }, wake);
}

void ask_clock(App& app, WakeWindow wake)
{
    app.facts.clock.request([] { return local_time_now(); }, wake);
}

// ---- The schedule ----

struct FactRow {
    PageFact fact;
    uint8_t triggers;                                  // the events that ask it again
    milliseconds every;                                // while shown; zero: on events only
    bool (*shown)(const App&);                         // asked only while this holds
    std::vector<fs::path> (*read_from)(const App&);    // a change asks it again
    void (*ask)(App&, WakeWindow);
};

constexpr std::array<FactRow, PAGE_FACT_COUNT> FACT_ROWS{{
    {PageFact::Recordings, bits(FactTrigger::JobEnded, FactTrigger::PageShown), milliseconds(3000),
     recordings_shown, recordings_folder, ask_recordings},
    {PageFact::Disk,
     bits(FactTrigger::JobStarted, FactTrigger::JobEnded, FactTrigger::PageShown, FactTrigger::VideoChosen),
     milliseconds(2000), always_shown, disk_facts_inputs, ask_disk_facts},
    {PageFact::Devices, bits(FactTrigger::DevicesAsked), milliseconds(0), devices_shown, nothing_read_from,
     ask_devices},
    {PageFact::System, bits(FactTrigger::PageShown, FactTrigger::ChecksAsked), milliseconds(2000), system_shown,
     recordings_folder, ask_system},
    {PageFact::Clock, bits(FactTrigger::PageShown), milliseconds(2000), clock_shown, nothing_read_from, ask_clock},
}};

static_assert([] {
    for (size_t i = 0; i < FACT_ROWS.size(); ++i)
        if (static_cast<size_t>(FACT_ROWS[i].fact) != i)
            return false;
    return true;
}(), "one row per fact, in the order of PageFact");

// Each reader of the record, in the order of PageFact.
template <typename Visit>
void visit_readers(PageFacts& facts, Visit visit)
{
    visit(facts.recordings);
    visit(facts.disk);
    visit(facts.devices);
    visit(facts.system);
    visit(facts.clock);
}

void notice_page_shown(App& app)
{
    PageFacts& facts = app.facts;
    if (facts.shown_page == app.page && facts.shown_tab == app.pages.settings.tab)
        return;
    facts.shown_page = app.page;
    facts.shown_tab = app.pages.settings.tab;
    raise_fact_trigger(facts, FactTrigger::PageShown);
}

void run_schedule(App& app)
{
    const AppClock::time_point now = app.now();
    for (const FactRow& row : FACT_ROWS) {
        FactAsk& asked = app.facts.asks[static_cast<size_t>(row.fact)];
        if (!row.shown(app))
            continue;
        std::vector<fs::path> inputs = row.read_from(app);
        const bool event = (asked.pending & row.triggers) != 0 || !asked.asked_at || inputs != asked.inputs;
        // A reading still under way has the new one wait behind it, replacing
        // any older one waiting (LatestResult): never a queue. An event's
        // reading that a due one replaces still wakes the window.
        const bool due = row.every.count() > 0 && asked.asked_at &&
                         (now < *asked.asked_at || now - *asked.asked_at >= row.every);
        if (!event && !due)
            continue;
        try {
            row.ask(app, event ? WakeWindow::Yes : WakeWindow::No);
        } catch (const std::exception&) {
            // No thread: the pages keep the last facts; the next frame asks again.
            continue;
        }
        asked = FactAsk{.pending = 0, .asked_at = now, .inputs = std::move(inputs)};
    }
}

// ---- The readiness rows ----

// The disk row from the last measure of the recordings folder as the
// settings name it now; unknown until one has come back. The automatic start
// judges it before this frame's page facts are read.
CheckRow disk_row(const App& app)
{
    std::optional<uint64_t> free_bytes;
    const std::optional<SystemReading>& reading = app.facts.system.latest();
    const std::optional<fs::path> folder = effective_recordings_dir(app.config.recordings_dir);
    if (folder && reading && reading->folder == folder)
        free_bytes = reading->free_bytes;
    // NaN counts as 0 too; beyond a few centuries the nanosecond count would
    // overflow, and any disk is too small long before.
    constexpr double longest_seconds = 9e9;
    const float hours = app.pages.record.planned_hours;
    const double seconds = hours > 0 ? std::min(hours * 3600.0, longest_seconds) : 0.0;
    const auto planned = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    return disk_space_check(free_bytes, app.config.quality, planned);
}

CheckRow headset_row(bool uses_headset)
{
    if (uses_headset)
        return CheckRow{"Casque utilisé : pas d'écho.", "Casque", CheckLevel::Ready, CheckFix::NoFix};
    return CheckRow{"Sans casque, votre micro risque de reprendre la voix des autres (écho) et de gêner la "
                    "transcription. Un casque est recommandé.",
                    "Casque", CheckLevel::Warning, CheckFix::NoFix};
}

CheckRow notifications_row()
{
    return CheckRow{"Activez « Ne pas déranger » dans Windows pour que vos notifications personnelles ne soient pas "
                    "enregistrées.",
                    "Notifications", CheckLevel::Warning, CheckFix::NotificationSettings};
}

} // namespace

void raise_fact_trigger(PageFacts& facts, FactTrigger trigger)
{
    for (const FactRow& row : FACT_ROWS)
        if (row.triggers & bit(trigger))
            facts.asks[static_cast<size_t>(row.fact)].pending |= bit(trigger);
}

bool wait_page_facts_idle(PageFacts& facts, std::chrono::steady_clock::time_point deadline)
{
    auto left = [&] {
        return std::max(milliseconds(0),
                        std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    bool idle = true;
    visit_readers(facts, [&](auto& reader) { idle = reader.wait_idle(left()) && idle; });
    return idle;
}

std::vector<CheckRow> readiness_rows(const App& app)
{
    const std::optional<SystemReading>& reading = app.facts.system.latest();
    return {
        meeting_sound_advice(app.config.visio, reading ? reading->windows : std::vector<WindowInfo>{}),
        disk_row(app),
        headset_row(app.pages.record.uses_headset),
        notifications_row(),
    };
}

void read_page_facts(App& app)
{
    PageFacts& facts = app.facts;
    visit_readers(facts, [](auto& reader) { (void)reader.poll(); });
    facts.recordings_dir = effective_recordings_dir(app.config.recordings_dir);
    notice_page_shown(app);
    run_schedule(app);
    facts.checks = readiness_rows(app);
}

const ToolsOnDisk* tools_on_disk(const App& app)
{
    const std::optional<DiskFacts>& facts = app.facts.disk.latest();
    if (!facts || !facts->tools || facts->tools->data_folder != app.data_folder)
        return nullptr;
    return &*facts->tools;
}

std::span<const VideoOnDisk> videos_on_disk(const App& app)
{
    const std::optional<DiskFacts>& facts = app.facts.disk.latest();
    if (!facts)
        return {};
    return facts->videos;
}
