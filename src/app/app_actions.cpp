// What the pages ask of the application. Each action returns at once and
// reports its problems in a field a page shows; whatever may block (the
// settings write, the recordings folder's creation) runs on a helper thread.
#include "app/app.h"

#include "analysis/analysis_job.h"
#include "analysis/summary/summary_job.h"
#include "app/app_steps.h"
#include "files/folders.h"
#include "platform/os_error.h"
#include "text/unicode_text.h"
#include "tools/catalogue.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes the settings off the frame.
void write_settings(App& app, bool shown)
{
    if (!app.data_folder)
        return;
    app.settings_save.request([config = app.config, folder = *app.data_folder, shown] {
        auto saved = save_config(config, folder);
        return SettingsWrite{saved ? std::nullopt : std::optional<std::string>(saved.error()), shown};
    });
}

// A path's parts as a path compares them: repeated and trailing separators
// and "." parts do not count.
std::vector<fs::path> path_parts(const fs::path& path)
{
    std::vector<fs::path> parts;
    for (const fs::path& part : path)
        if (!part.empty() && part != ".")
            parts.push_back(part);
    return parts;
}

std::string_view strip_quotes(std::string_view text)
{
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    return text;
}

} // namespace

void App::save_settings()
{
    write_settings(*this, true);
}

void poll_settings_save(App& app)
{
    if (!app.settings_save.poll())
        return;
    const SettingsWrite& written = *app.settings_save.latest();
    if (written.error && written.shown)
        app.show_banner(*written.error);
}

void App::start_recording(bool is_sound_test)
{
    // One recording at a time: the worker drops a second Start, so the
    // window must not show one (a sound test would end as a recording).
    if (rec_state.active())
        return;
    std::optional<fs::path> folder = effective_recordings_dir(config.recordings_dir);
    if (!obs_path || !folder) {
        show_banner("OBS ou le dossier des enregistrements est introuvable.");
        return;
    }
    // A failure of this write is not shown: the banner is cleared below as
    // the recording starts.
    write_settings(*this, false);
    // Letting a job go raises its cancel flag: the job's child programs stop
    // instead of competing with OBS.
    if (analysis_job.running()) {
        drop_job(analysis_job.handle, dropped_jobs);
        analysis_job = AnalysisJob{};
        analysis_job.error = "La transcription a été arrêtée pour ne pas gêner l'enregistrement. Relancez-la depuis "
                             "la page Enregistrements.";
    }
    if (summary_job.running()) {
        drop_job(summary_job.handle, dropped_jobs);
        summary_job = SummaryJob{};
    }
    notices.clear();
    banner.reset();
    sound_test.running = is_sound_test;
    sound_test.peaks = {};
    sound_test.file.reset();
    rec_state.value = RecState::Starting{"Démarrage…"};

    StartRequest request;
    request.obs_exe = *obs_path;
    request.session_name = pages.record.session_name;
    request.recordings_dir = *folder;
    if (screen_index < screens.size())
        request.monitor = screens[screen_index];
    request.mic_device = config.mic_device;
    request.output_device = config.output_device;
    request.sound_test = is_sound_test;
    request.quality = config.quality;
    request.visio = config.visio;
    send_recorder_command(RecorderCommand{RecorderCommand::Start{std::move(request)}});
}

void App::apply_recordings_dir()
{
    const std::string text(strip_quotes(trim_white_space(pages.settings.recordings_dir_text)));
    if (text.empty())
        return;
    const fs::path chosen(text);
    auto same_folder = [&](const std::optional<fs::path>& folder) {
        return folder && path_parts(*folder) == path_parts(chosen);
    };
    const std::optional<fs::path> in_use = effective_recordings_dir(config.recordings_dir);
    // The folder the setting will name once everything under way lands.
    if (same_folder(recordings_dir_coming ? recordings_dir_coming : in_use))
        return;
    if (!chosen.is_absolute()) {
        show_banner("Le dossier doit être un chemin complet, par exemple C:\\Users\\vous\\Videos.");
        return;
    }
    // A new request: whatever was asked before no longer counts when it
    // lands, even a creation of this same folder.
    const uint64_t request = ++recordings_dir_request;
    // The folder in use again while another is being made: nothing to make.
    if (same_folder(in_use)) {
        recordings_dir_coming.reset();
        return;
    }
    // Creating it may block on a slow or absent drive: off the frame.
    recordings_dir_coming = chosen;
    recordings_dir_creation.request([request, shown = banners_shown, chosen, create = services.create_folders] {
        const std::error_code error = create(chosen);
        if (error)
            return FolderCreation{request, shown, chosen,
                                  "Dossier inutilisable (" + chosen.string() + ") : " + os_error_text(error)};
        return FolderCreation{request, shown, chosen, std::nullopt};
    });
}

void poll_recordings_dir_creation(App& app)
{
    if (!app.recordings_dir_creation.poll())
        return;
    const FolderCreation& created = *app.recordings_dir_creation.latest();
    // A folder typed or chosen since then overrides this one, even when it
    // is the same folder asked for again.
    if (created.request != app.recordings_dir_request)
        return;
    app.recordings_dir_coming.reset();
    if (created.error) {
        app.show_banner(*created.error);
        return;
    }
    // The banner shown when the folder was asked for is answered; one shown
    // since then (a recording's failure, a folder refused) is not.
    if (app.banners_shown == created.banner)
        app.banner.reset();
    app.config.recordings_dir = created.folder;
    app.save_settings();
}

void App::show_banner(std::string text)
{
    banner = std::move(text);
    ++banners_shown;
}

void App::start_transcription(const fs::path& video)
{
    if (!data_folder) {
        analysis_job.error = "Dossier de données introuvable : transcription impossible.";
        return;
    }
    // A running job is let go, which stops it.
    drop_job(analysis_job.handle, dropped_jobs);
    analysis_job = AnalysisJob{};
    analysis_job.target = video;
    AnalysisParams params;
    params.data_folder = *data_folder;
    params.video = video;
    if (std::string_view words = trim_white_space(config.vocabulary); !words.empty())
        params.vocabulary = std::string(words);
    params.speech_model = config.transcription_model;
    analysis_job.handle = start_analysis_job(std::move(params), repaint);
    analysis_job.stage = "Démarrage de la transcription…";
    raise_fact_trigger(facts, FactTrigger::JobStarted);
}

void App::start_summary(const fs::path& video)
{
    if (!data_folder) {
        summary_job.error = "Dossier de données introuvable : résumé impossible.";
        return;
    }
    drop_job(summary_job.handle, dropped_jobs);
    summary_job = SummaryJob{};
    summary_job.handle = start_summary_job(SummaryParams{*data_folder, video}, repaint);
    summary_job.stage = "Démarrage du résumé…";
    raise_fact_trigger(facts, FactTrigger::JobStarted);
}

bool App::transcription_tools_ready() const
{
    if (!data_folder)
        return false;
    return transcription_tool_paths(*data_folder, config.transcription_model).has_value();
}

void App::cancel_transcription()
{
    if (analysis_job.handle)
        analysis_job.handle->cancel.raise();
}

void App::cancel_summary()
{
    if (summary_job.handle)
        summary_job.handle->cancel.raise();
}

void App::clear_transcription()
{
    drop_job(analysis_job.handle, dropped_jobs);
    analysis_job = AnalysisJob{};
}

void App::clear_summary()
{
    drop_job(summary_job.handle, dropped_jobs);
    summary_job = SummaryJob{};
}
