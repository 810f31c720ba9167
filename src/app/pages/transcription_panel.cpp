// The transcription panel: one video's transcription (start, progress,
// cancel, result) and the AI formatting of its text, drawn from the job
// records, the settings and the disk facts read off the frame.
#include "app/pages/page_layout.h"

#include "app/pages/pages.h"
#include "app/widgets.h"
#include "session/video_files.h"
#include "text/number_text.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

// Point size of every body line in the panel; the coloured text helpers and the stage row all draw
// at it.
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

// A green dot with the text beside it on the same line, used for states that are done: a result
// ready or a transcript or formatting already present.
void green_dot_row(Ui& ui, std::string_view text)
{
    status_dot(current_palette().green);
    ImGui::SameLine();
    strong_text(ui, text);
}

// A spinner with the job's current stage beside it, the first row shown while either job runs.
void job_stage_row(Ui& ui, std::string_view stage)
{
    spinner(ui);
    ImGui::SameLine();
    text_at(ui, stage, BODY, current_palette().text);
}

// "57 %": a whole number of percent, rounded.
std::string percent_text(double percent)
{
    // The %% prints a literal percent sign and %.0f rounds to the nearest whole number, so 56.6
    // gives "57 %". The 32-byte buffer is far larger than this text needs.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", percent);
    return text;
}

// The download's label, then its bar; a total of 0 shows an empty bar.
void download_rows(Ui& ui, const DownloadProgress& progress)
{
    muted_text(ui, progress.label);
    // Example: done 30 of total 120 gives 0.25, a quarter-filled bar. The bar's fraction is
    // clamped to 1 when done passes total.
    const double fraction =
        progress.total == 0 ? 0.0 : static_cast<double>(progress.done) / static_cast<double>(progress.total);
    accent_progress_bar(ui, static_cast<float>(std::min(fraction, 1.0)), percent_text(fraction * 100.0));
}

// Compares after lexical normalisation only, so "a/./b" matches "a/b". Nothing is read from the
// disk, so a relative path never matches the same file's absolute path.
bool same_path(const fs::path& a, const fs::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

// Drawn only below a transcript that exists or has just been made. While a summary job runs, the
// section shows only its progress and a cancel button and returns early, so no start button is
// offered then.
void ai_formatting_part(Ui& ui, const TranscriptionPanelInputs& inputs, AppRequests& requests, const fs::path& video,
                        const VideoOnDisk& facts)
{
    const SummaryJob& job = inputs.summary;
    // The text file that the formatting rewrites, derived from the video's path; a finished job's
    // result is matched against it.
    const fs::path text = video_files(video).transcript_txt;

    vertical_space(6);
    separator_line();
    strong_text(ui, "Mise en forme par l'IA (résumé, chapitres, actions)");

    if (job.running()) {
        job_stage_row(ui, job.stage);
        if (job.progress)
            download_rows(ui, *job.progress);
        muted_text(ui, "Le calcul se fait sur votre ordinateur, en arrière-plan : comptez quelques minutes.");
        if (probed_button(ui, "Annuler"))
            requests.push_back(CancelSummary{});
        return;
    }

    const bool formatted = facts.text_formatted;
    // A job result counts only when it was for this video's text; otherwise the disk fact decides.
    // An error is shown in either case.
    if (job.result && same_path(job.result->path, text))
        green_dot_row(ui, "Texte mis en forme : " + job.result->title);
    else if (formatted)
        text_at(ui, "Le texte de cet enregistrement est déjà mis en forme.", BODY, current_palette().text);
    if (job.error)
        red_text(ui, *job.error);
    // Without tools facts the missing size counts as 0, so the download notice appears only when
    // the facts report bytes still to fetch.
    if (const uint64_t missing = inputs.tools ? inputs.tools->summary_bytes_missing : 0; missing > 0)
        muted_text(ui, "La première fois, Morvela télécharge l'IA (" + format_size(missing) +
                           "), depuis ses sites officiels. Tout se passe ensuite sur votre ordinateur.");

    // Once the text is formatted, the panel offers to open it or to redo the formatting. Both
    // start requests carry the video, not the text path.
    if (formatted) {
        if (probed_button(ui, "Ouvrir le texte mis en forme"))
            requests.push_back(OpenFile{text});
        ImGui::SameLine();
        if (probed_button(ui, "Refaire la mise en forme"))
            requests.push_back(StartSummary{video});
    } else if (probed_button(ui, "Mettre en forme avec l'IA")) {
        requests.push_back(StartSummary{video});
    }
}

void panel_content(Ui& ui, const TranscriptionPanelInputs& inputs, AppRequests& requests, const fs::path& video)
{
    // The analysis job is checked for running without looking at its target, so a running job
    // shows its progress on the panel of whichever video is open.
    const AnalysisJob& job = inputs.analysis;
    section_heading(ui, "TRANSCRIPTION");

    if (job.running()) {
        job_stage_row(ui, job.stage);
        // A download's progress takes the place of the percent bar. Example: percent 57 gives a
        // 0.57 bar labelled "57 %".
        if (job.progress) {
            download_rows(ui, *job.progress);
        } else if (job.percent) {
            const uint8_t percent = *job.percent;
            accent_progress_bar(ui, std::min(percent / 100.0f, 1.0f), std::to_string(percent) + " %");
        }
        muted_text(ui, "Vous pouvez continuer à utiliser l'ordinateur ; ne fermez pas Morvela avant la fin.");
        if (probed_button(ui, "Annuler la transcription"))
            requests.push_back(CancelTranscription{});
        return;
    }

    // Until the files beside this video have been read, nothing is offered:
    // a transcribed video must not offer to be transcribed.
    const VideoOnDisk* facts = video_on_disk(inputs.videos, video);
    if (!facts)
        return;

    // A result is shown only on the panel of the video it was for: another
    // video's "Ouvrir le texte" must not open the first one's files.
    const bool result_here = job.result && job.target && same_path(*job.target, video);
    // Set only from the disk facts; after a result for this video the formatting part is reached
    // through result_here instead.
    bool transcript_exists = false;
    if (result_here) {
        const AnalysisOutcome& result = *job.result;
        green_dot_row(ui, "Dossier d'analyse prêt : " + std::to_string(result.segment_count) + " phrases, " +
                              std::to_string(result.slide_count) + " captures.");
        const fs::path& transcript_text = result.files.transcript_txt;
        const fs::path& guide = result.files.guide;
        // A result path left empty gets no button. SameLine keeps the next button on the same row.
        if (!transcript_text.empty()) {
            if (probed_button(ui, "Ouvrir le texte"))
                requests.push_back(OpenFile{transcript_text});
            ImGui::SameLine();
        }
        if (!guide.empty()) {
            if (probed_button(ui, "Ouvrir l'index"))
                requests.push_back(OpenFile{guide});
            ImGui::SameLine();
        }
        // Asks to reveal the video itself, not one of the result files.
        if (probed_button(ui, "Ouvrir le dossier"))
            requests.push_back(RevealFile{video});
    } else if (facts->transcript_exists) {
        transcript_exists = true;
        green_dot_row(ui, "La transcription de cet enregistrement existe déjà.");
    } else {
        // A previous failure stays above the start button, and the button's label switches to a
        // retry.
        if (job.error)
            red_text(ui, *job.error);
        // The size shown is for the model currently chosen in the settings, so changing the model
        // changes the figure.
        const ToolsOnDisk::SpeechTools* tools = speech_tools_on_disk(inputs.tools, inputs.config.transcription_model);
        if (const uint64_t missing = tools ? tools->bytes_missing : 0; missing > 0)
            muted_text(ui, "La première fois, Morvela télécharge les outils de transcription (" +
                               format_size(missing) +
                               "), depuis leurs sites officiels. Rien n'est envoyé hors de l'ordinateur.");
        const char* start_label = job.error ? "Réessayer la transcription" : "Transcrire cet enregistrement";
        if (probed_button(ui, start_label))
            requests.push_back(StartTranscription{video});
    }

    // Formatting needs a transcript: it is offered after a result for this video or when a
    // transcript is on disk, never beside the start button.
    if (result_here || transcript_exists)
        ai_formatting_part(ui, inputs, requests, video, *facts);
}

} // namespace

void transcription_panel(Ui& ui, const TranscriptionPanelInputs& inputs, AppRequests& requests, const fs::path& video)
{
    // Its buttons are told apart from the same labels elsewhere on the page
    // ("Ouvrir le dossier" of a finished recording).
    ImGui::PushID("transcription_panel");
    // The content runs inside a lambda, so its early returns end only the card's content. PopID
    // still runs after them.
    card(standard_card(), [&] { panel_content(ui, inputs, requests, video); });
    ImGui::PopID();
    // Leaves 8 points below the card before the next element on the page.
    vertical_space(8);
}
