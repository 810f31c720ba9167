// The recording worker's events turned into the window's picture of the
// recording: the state, the held levels the meters show, the sound test's
// verdicts, the marker confirmations, the warning beep and what follows the
// end of a recording.
#include "app/app_steps.h"
#include "app/pages/page_layout.h"

#include "app/app.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

namespace {

// A source is heard in the sound test when its peak is strictly above this.
constexpr float heard_threshold_db = -45.0f;
// How fast a held level falls back, and the longest gap counted at once.
constexpr float hold_fall_db_per_second = 90.0f;
constexpr double hold_longest_step_seconds = 1.0;

LevelTriple as_triple(const InputLevels& levels)
{
    return {levels.desktop, levels.mic, levels.app};
}

InputLevels as_levels(const LevelTriple& triple)
{
    return InputLevels{triple[0], triple[1], triple[2]};
}

bool heard(const std::optional<float>& peak)
{
    return peak && *peak > heard_threshold_db;
}

// Keeps each source's highest level; a missing or NaN level changes nothing.
void keep_peaks(LevelTriple& peaks, const LevelTriple& levels)
{
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (!levels[i] || std::isnan(*levels[i]))
            continue;
        peaks[i] = peaks[i] ? std::fmax(*peaks[i], *levels[i]) : *levels[i];
    }
}

// The meters' levels: each follows a louder level at once and otherwise
// falls back at a steady rate. std::fmax ignores a NaN on either side.
void hold_levels(App& app, const LevelTriple& levels)
{
    const AppClock::time_point now = app.now();
    const double elapsed = std::chrono::duration<double>(now - app.levels_updated_at).count();
    const double dt = std::clamp(elapsed, 0.0, hold_longest_step_seconds);
    app.levels_updated_at = now;
    const float fall = hold_fall_db_per_second * static_cast<float>(dt);
    for (size_t i = 0; i < levels.size(); ++i) {
        std::optional<float>& held = app.level_holds[i];
        if (!held) {
            held = levels[i];
            continue;
        }
        const float fallen = *held - fall;
        held = levels[i] ? std::fmax(*levels[i], fallen) : fallen;
    }
}

void take_levels(App& app, const InputLevels& levels)
{
    const LevelTriple triple = as_triple(levels);
    if (app.sound_test.running)
        keep_peaks(app.sound_test.peaks, triple);
    hold_levels(app, triple);
}

bool contains(const std::vector<HealthWarning>& codes, HealthWarning code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// One beep at most per status: for the first problem that was not already
// raised. The meeting's silence alone never beeps (a pause in a meeting is
// ordinary).
void beep_for_new_warning(App& app, const RecordingStatus& status)
{
    const RecState::Running* running = get_if<RecState::Running>(app.rec_state);
    for (HealthWarning code : status.warnings) {
        if (code == HealthWarning::NoMeetingSound)
            continue;
        if (running && contains(running->status.warnings, code))
            continue;
        app.services.beep_warning();
        return;
    }
}

std::string marker_flash_text(const RecorderEvent::MarkerAdded& marker)
{
    const std::string time = clock_text(std::chrono::duration_cast<std::chrono::seconds>(marker.elapsed));
    const std::string count = std::to_string(marker.count);
    if (marker.kind == MarkerKind::Guest)
        return "Nouvel intervenant n° " + count + " noté à " + time;
    return "Moment important n° " + count + " marqué à " + time;
}

void finish_sound_test(App& app, const std::filesystem::path& video)
{
    app.sound_test.running = false;
    app.notices.clear();
    app.sound_test.mic_heard = heard(app.sound_test.peaks[1]);
    app.sound_test.meeting_heard = heard(app.sound_test.peaks[0]) || heard(app.sound_test.peaks[2]);
    app.sound_test.file = video;
    app.rec_state.value = RecState::Idle{};
}

void finish_recording(App& app, const std::filesystem::path& video)
{
    app.notices.clear();
    app.rec_state.value = RecState::Finished{video};
    raise_fact_trigger(app.facts, FactTrigger::JobEnded); // the list shows the new recording
    // A job still held here would otherwise go on unseen beside the next one.
    drop_job(app.analysis_job.handle, app.dropped_jobs);
    app.analysis_job = AnalysisJob{};
    if (app.config.transcrire_apres_enregistrement && app.transcription_tools_ready())
        app.start_transcription(video);
}

void handle(App& app, FrameIo& frame, RecorderEvent& event)
{
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RecorderEvent::Progress>) {
                app.rec_state.value = RecState::Starting{std::move(e.text)};
            } else if constexpr (std::is_same_v<E, RecorderEvent::Warning>) {
                app.notices.push_back(std::move(e.text));
            } else if constexpr (std::is_same_v<E, RecorderEvent::Status>) {
                beep_for_new_warning(app, e.status);
                take_levels(app, e.status.levels);
                e.status.levels = as_levels(app.level_holds);
                app.rec_state.value = RecState::Running{std::move(e.status)};
            } else if constexpr (std::is_same_v<E, RecorderEvent::Levels>) {
                take_levels(app, e.levels);
                if (auto* running = std::get_if<RecState::Running>(&app.rec_state.value))
                    running->status.levels = as_levels(app.level_holds);
            } else if constexpr (std::is_same_v<E, RecorderEvent::MarkerAdded>) {
                app.flash = Flash{marker_flash_text(e), app.now()};
            } else if constexpr (std::is_same_v<E, RecorderEvent::Stopping>) {
                app.rec_state.value = RecState::Stopping{};
            } else if constexpr (std::is_same_v<E, RecorderEvent::Finished>) {
                if (app.sound_test.running)
                    finish_sound_test(app, e.video);
                else
                    finish_recording(app, e.video);
                if (app.questions.close_after_stop)
                    frame.close_now = true;
            } else if constexpr (std::is_same_v<E, RecorderEvent::Failed>) {
                app.sound_test.running = false;
                app.rec_state.value = RecState::Idle{};
                app.show_banner(std::move(e.text));
                raise_fact_trigger(app.facts, FactTrigger::JobEnded); // a failed recording may have left its session
                if (app.questions.close_after_stop)
                    frame.close_now = true;
            }
        },
        event.value);
}

} // namespace

void handle_recorder_events(App& app, FrameIo& frame)
{
    // A closed channel (the worker gone) reads as empty: the last state stays.
    while (std::optional<RecorderEvent> event = app.recorder_handle.events.try_receive())
        handle(app, frame, *event);
}
