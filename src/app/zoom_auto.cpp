// Recording with a Zoom meeting: a recording starts by itself when the
// meeting window appears, and (with auto_stop) ends once that window has
// been gone long enough, for the recordings started here only.
//
// The windows are looked at once every few seconds at most, in the frame's
// update (never while drawing). What counts is the window's appearance: a
// meeting already open when the program starts counts as new, while a
// meeting that stays open through a recording and after it does not start a
// second one. The start then waits for a fresh system reading of the page
// facts (the free space of the recordings folder, page_facts.h), taken off
// the frame, so that a full disk blocks it even before the record page was
// ever shown.
#include "app/app_steps.h"

#include "app/app.h"
#include "files/folders.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::seconds look_interval{3};
constexpr std::chrono::seconds absence_before_stop{30};

constexpr const char* blocked_text =
    "Une réunion Zoom est ouverte, mais l'enregistrement automatique n'a pas pu démarrer : ouvrez la page "
    "« Enregistrer » pour voir pourquoi.";
constexpr const char* started_text = "Enregistrement démarré automatiquement avec votre réunion Zoom.";

// Times are compared in whole seconds, the fraction dropped.
std::chrono::seconds whole_seconds_since(AppClock::time_point since, AppClock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::seconds>(now - since);
}

bool recording_over(const App& app)
{
    return is<RecState::Idle>(app.rec_state) || is<RecState::Finished>(app.rec_state);
}

// Whether the system reading (the windows, the free space of the recordings
// folder as it is now) was asked for at `asked_at` or later.
bool measured_since(const App& app, const std::filesystem::path& folder, AppClock::time_point asked_at)
{
    const std::optional<SystemReading>& measured = app.facts.system.latest();
    return measured && measured->folder == folder && measured->asked_at >= asked_at;
}

// The automatic start, once the disk row stands on a fresh measure: a
// measure taken before the meeting appeared (or none yet) says nothing of the
// disk now. Without a recordings folder there is nothing to measure, and
// start_recording gives its own reason.
void continue_automatic_start(App& app, AppClock::time_point now)
{
    if (!recording_over(app)) { // started by hand meanwhile
        app.zoom.start_asked_at.reset();
        return;
    }
    (void)app.facts.system.poll(); // a reading that came back
    const std::optional<std::filesystem::path> folder = effective_recordings_dir(app.config.recordings_dir);
    if (folder && !measured_since(app, *folder, *app.zoom.start_asked_at)) {
        // The folder changed meanwhile, or the run gave no result: ask again.
        if (!app.facts.system.busy())
            raise_fact_trigger(app.facts, FactTrigger::ChecksAsked);
        return;
    }
    app.zoom.start_asked_at.reset();
    const std::vector<CheckRow> rows = readiness_rows(app); // every row from that reading
    const bool blocked = std::any_of(rows.begin(), rows.end(),
                                     [](const CheckRow& row) { return row.level == CheckLevel::Blocking; });
    if (blocked) {
        app.show_banner(blocked_text);
        return;
    }
    app.zoom.auto_started = true;
    app.flash = Flash{started_text, now};
    app.services.beep_warning();
    // No consent question: the user asked for this in the Zoom settings.
    app.start_recording(false);
}

void meeting_window_appeared(App& app, AppClock::time_point now)
{
    if (app.zoom.window_seen)
        return;
    app.zoom.window_seen = true;
    if (!recording_over(app))
        return;
    app.config.visio = VisioKind::Zoom;
    raise_fact_trigger(app.facts, FactTrigger::ChecksAsked); // a reading of the folder now
    app.zoom.start_asked_at = now;
    continue_automatic_start(app, now);
}

} // namespace

void run_zoom_detection(App& app)
{
    if (!app.config.auto_record || !app.obs_path) {
        app.zoom.absent_since.reset();
        app.zoom.window_seen = false;
        app.zoom.start_asked_at.reset();
        return;
    }
    const AppClock::time_point now = app.now();
    if (app.zoom.start_asked_at)
        continue_automatic_start(app, now);
    if (app.zoom.last_look && whole_seconds_since(*app.zoom.last_look, now) < look_interval)
        return;
    app.zoom.last_look = now;
    if (recording_over(app))
        app.zoom.auto_started = false;

    const bool found = find_zoom_meeting_window(VisioKind::Zoom, app.services.visible_windows()).has_value();

    if (is<RecState::Running>(app.rec_state) && app.config.auto_stop && app.zoom.auto_started) {
        if (found) {
            app.zoom.absent_since.reset();
            meeting_window_appeared(app, now);
            return;
        }
        if (!app.zoom.absent_since)
            app.zoom.absent_since = now;
        if (whole_seconds_since(*app.zoom.absent_since, now) < absence_before_stop) {
            app.zoom.window_seen = false;
        } else {
            app.zoom.absent_since.reset();
            app.send_recorder_command(RecorderCommand{RecorderCommand::Stop{}});
        }
        return;
    }

    app.zoom.absent_since.reset();
    if (found) {
        meeting_window_appeared(app, now);
    } else {
        app.zoom.window_seen = false;
        app.zoom.start_asked_at.reset(); // the meeting went before the disk was known
    }
}
