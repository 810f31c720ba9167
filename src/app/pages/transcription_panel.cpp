// The transcription panel: one video's transcription (start, progress,
// cancel, result) and the AI formatting of its text. It keeps nothing: every
// frame it reads the job records, the settings and the files beside the video.
#include "analysis/summary/markdown.h"
#include "analysis/transcript/transcript.h"
#include "app/pages/pages.h"
#include "app/widgets.h"
#include "recorder/readiness.h"
#include "theme/palette.h"
#include "tools/catalogue.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr float BODY = 15;

void strong_text(Ui& ui, std::string_view text)
{
    wrapped_text_at(ui, text, BODY, current_palette().text);
}

void muted_text(Ui& ui, std::string_view text)
{
    wrapped_text_at(ui, text, BODY, current_palette().muted);
}

void red_text(Ui& ui, std::string_view text)
{
    wrapped_text_at(ui, text, BODY, current_palette().red);
}

void green_dot_row(Ui& ui, std::string_view text)
{
    status_dot(current_palette().green);
    ImGui::SameLine();
    strong_text(ui, text);
}

void job_stage_row(Ui& ui, std::string_view stage)
{
    spinner(ui);
    ImGui::SameLine();
    text_at(ui, stage, BODY, current_palette().text);
}

// "57 %": a whole number of percent, rounded.
std::string percent_text(double percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", percent);
    return text;
}

// The download's label, then its bar; a total of 0 shows an empty bar.
void download_rows(Ui& ui, const DownloadProgress& progress)
{
    muted_text(ui, progress.label);
    const double fraction =
        progress.total == 0 ? 0.0 : static_cast<double>(progress.done) / static_cast<double>(progress.total);
    accent_progress_bar(ui, static_cast<float>(std::min(fraction, 1.0)), percent_text(fraction * 100.0));
}

// Whether the text file beside the video has been formatted: its first line
// starts with "# " (a lone "# " counts).
bool text_is_formatted(const fs::path& text)
{
    std::optional<std::string> first = read_first_line(text);
    return first && first->starts_with("# ");
}

bool same_path(const fs::path& a, const fs::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

void ai_formatting_part(App& app, const fs::path& video)
{
    Ui& ui = *app.ui;
    SummaryJob& job = app.summary_job;
    fs::path text = video;
    text.replace_extension("txt");

    vertical_space(6);
    ImGui::Separator();
    strong_text(ui, "Mise en forme par l'IA (résumé, chapitres, actions)");

    if (job.running()) {
        job_stage_row(ui, job.stage);
        if (job.progress)
            download_rows(ui, *job.progress);
        muted_text(ui, "Le calcul se fait sur votre ordinateur, en arrière-plan : comptez quelques minutes.");
        if (probed_button(ui, "Annuler") && job.handle)
            job.handle->cancel.raise();
        return;
    }

    const bool formatted = text_is_formatted(text);
    if (job.result && same_path(job.result->path, text))
        green_dot_row(ui, "Texte mis en forme : " + job.result->title);
    else if (formatted)
        text_at(ui, "Le texte de cet enregistrement est déjà mis en forme.", BODY, current_palette().text);
    if (job.error)
        red_text(ui, *job.error);
    if (app.data_folder) {
        if (const uint64_t missing = summary_engine_bytes_missing(*app.data_folder); missing > 0)
            muted_text(ui, "La première fois, Morvela télécharge l'IA (" + format_size(missing) +
                               "), depuis ses sites officiels. Tout se passe ensuite sur votre ordinateur.");
    }

    // A click starts the job, which replaces the record the buttons read.
    if (formatted) {
        if (probed_button(ui, "Ouvrir le texte mis en forme"))
            app.services.open_with_default_program(text);
        ImGui::SameLine();
        if (probed_button(ui, "Refaire la mise en forme"))
            app.start_summary(video);
    } else if (probed_button(ui, "Mettre en forme avec l'IA")) {
        app.start_summary(video);
    }
}

void panel_content(App& app, const fs::path& video)
{
    Ui& ui = *app.ui;
    AnalysisJob& job = app.analysis_job;
    section_heading(ui, "TRANSCRIPTION");

    if (job.running()) {
        job_stage_row(ui, job.stage);
        if (job.progress) {
            download_rows(ui, *job.progress);
        } else if (job.percent) {
            const uint8_t percent = *job.percent;
            accent_progress_bar(ui, std::min(percent / 100.0f, 1.0f), std::to_string(percent) + " %");
        }
        muted_text(ui, "Vous pouvez continuer à utiliser l'ordinateur ; ne fermez pas Morvela avant la fin.");
        if (probed_button(ui, "Annuler la transcription") && job.handle)
            job.handle->cancel.raise();
        return;
    }

    // A result is shown only on the panel of the video it was for: another
    // video's "Ouvrir le texte" must not open the first one's files.
    const bool result_here = job.result && job.target && same_path(*job.target, video);
    bool transcript_exists = false;
    if (result_here) {
        const AnalysisOutcome& result = *job.result;
        green_dot_row(ui, "Dossier d'analyse prêt : " + std::to_string(result.segment_count) + " phrases, " +
                              std::to_string(result.slide_count) + " captures.");
        const fs::path transcript_text = result.files[3];
        const fs::path guide = result.files[4];
        if (!transcript_text.empty()) {
            if (probed_button(ui, "Ouvrir le texte"))
                app.services.open_with_default_program(transcript_text);
            ImGui::SameLine();
        }
        if (!guide.empty()) {
            if (probed_button(ui, "Ouvrir l'index"))
                app.services.open_with_default_program(guide);
            ImGui::SameLine();
        }
        if (probed_button(ui, "Ouvrir le dossier"))
            app.services.reveal_in_explorer(video);
    } else if (has_transcript(video)) {
        transcript_exists = true;
        green_dot_row(ui, "La transcription de cet enregistrement existe déjà.");
    } else {
        if (job.error)
            red_text(ui, *job.error);
        if (app.data_folder) {
            const SpeechModel model = app.config.transcription_model;
            if (const uint64_t missing = transcription_tools_bytes_missing(*app.data_folder, model); missing > 0)
                muted_text(ui, "La première fois, Morvela télécharge les outils de transcription (" +
                                   format_size(missing) +
                                   "), depuis leurs sites officiels. Rien n'est envoyé hors de l'ordinateur.");
        }
        const char* start_label = job.error ? "Réessayer la transcription" : "Transcrire cet enregistrement";
        if (probed_button(ui, start_label))
            app.start_transcription(video);
    }

    if (result_here || transcript_exists)
        ai_formatting_part(app, video);
}

} // namespace

void transcription_panel(App& app, const fs::path& video)
{
    if (!app.ui)
        return;
    // Its buttons are told apart from the same labels elsewhere on the page
    // ("Ouvrir le dossier" of a finished recording).
    ImGui::PushID("transcription_panel");
    card(standard_card(), [&] { panel_content(app, video); });
    ImGui::PopID();
    vertical_space(8);
}
