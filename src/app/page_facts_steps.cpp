// The facts the pages show, read off the frame: the recordings listing, the
// disk facts (the tools on disk, the videos the transcription panel may
// show) and the audio-device lists. Each reader is asked again on events and
// at its own pace; the pages draw whatever was last read.
#include "app/app_steps.h"

#include "app/app.h"
#include "files/folders.h"
#include "text/unicode_text.h"

#include <exception>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto RESCAN_INTERVAL = std::chrono::seconds(3);

// The home page's recent rows and the Enregistrements page show the list.
bool recordings_shown(const App& app)
{
    return app.page == Page::Home || app.page == Page::Recordings;
}

// Takes a finished listing, then starts the next one while a page shows the
// list and the rows are due (never listed, or listed 3 seconds ago or more).
void refresh_recordings(App& app)
{
    RecordingsPageState& page = app.pages.recordings;
    if (page.scan.poll())
        page.list = page.scan.latest()->recordings;
    if (page.scan.busy() || !recordings_shown(app))
        return;
    const AppClock::time_point now = app.now();
    if (const auto& last = page.scanned_at; last && (now < *last || now - *last < RESCAN_INTERVAL))
        return;
    // The first listing and one asked for (the rows marked never listed)
    // show at once; the routine refresh waits for the next frame.
    const WakeWindow wake = page.scanned_at ? WakeWindow::No : WakeWindow::Yes;
    page.scanned_at = now;
    start_recordings_scan(page.scan, effective_recordings_dir(app.config.recordings_dir), wake);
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

} // namespace

// Asks for the disk facts again on an event (then the result wakes the
// window) or every DISK_FACTS_INTERVAL (then the next frame takes it).
void refresh_disk_facts(App& app)
{
    DiskFactsWatch& watch = app.disk_facts;
    (void)watch.reading.poll();
    std::vector<fs::path> videos = panel_videos(app);
    const bool event = watch.wanted || watch.asked_generation != app.jobs_generation || watch.asked_page != app.page ||
                       watch.asked_data_folder != app.data_folder || watch.asked_videos != videos;
    const AppClock::time_point now = app.now();
    const bool due = !watch.asked_at || now < *watch.asked_at || now - *watch.asked_at >= DISK_FACTS_INTERVAL;
    if (!event && !due)
        return;
    watch.wanted = false;
    watch.asked_generation = app.jobs_generation;
    watch.asked_page = app.page;
    watch.asked_data_folder = app.data_folder;
    watch.asked_videos = videos;
    watch.asked_at = now;
    try {
        watch.reading.request([folder = app.data_folder, videos = std::move(videos)] {
            return read_disk_facts(folder, videos);
        }, event ? WakeWindow::Yes : WakeWindow::No);
    } catch (const std::exception&) {
        // No thread: the pages keep the last facts, and the next due time asks again.
    }
}

void read_page_facts(App& app)
{
    refresh_recordings(app);
    refresh_disk_facts(app);
    collect_audio_devices(app);
}

const ToolsOnDisk* tools_on_disk(const App& app)
{
    const std::optional<DiskFacts>& facts = app.disk_facts.reading.latest();
    if (!facts || !facts->tools || facts->tools->data_folder != app.data_folder)
        return nullptr;
    return &*facts->tools;
}

std::span<const VideoOnDisk> videos_on_disk(const App& app)
{
    const std::optional<DiskFacts>& facts = app.disk_facts.reading.latest();
    if (!facts)
        return {};
    return facts->videos;
}
