// The Transcrire page: any video or sound file, typed, pasted or chosen in
// the file dialog, the speech model, then the file's transcription panel.
#include "app/pages/pages.h"

#include "app/text_field.h"
#include "app/widgets.h"
#include "text/unicode_text.h"
#include "theme/palette.h"

#include <imgui.h>

namespace fs = std::filesystem;

namespace {

// The file dialog's one filter.
const FileFilter VIDEO_FILTER{"Vidéos et sons", {"mp4", "mkv", "mov", "avi", "webm", "m4v", "mp3", "wav", "m4a"}};

// Another file's results and errors must not show against the new one; a
// running job keeps its record.
void forget_previous_file(const AnalysisJob& job, AppRequests& requests)
{
    if (!job.running())
        requests.push_back(ClearTranscription{});
}

void video_choice_card(Ui& ui, std::string& path, const TranscriptionPanelInputs& panel,
                       const DesktopServices& desktop, AppRequests& requests)
{
    section_heading(ui, "VIDÉO À TRANSCRIRE");
    wrapped_text_at(ui, "Choisissez une vidéo déjà enregistrée (par Morvela ou autre). Les fichiers sont écrits à côté "
                        "d'elle.",
                    15, current_palette().muted);
    const TextFieldResponse field = text_field(ui, "fichier_a_transcrire", path,
                                               "Collez le chemin du fichier (clic droit) ou cliquez sur Parcourir");
    if (field.changed)
        forget_previous_file(panel.analysis, requests);
    if (probed_button(ui, "Parcourir…") && desktop.choose_file) {
        if (std::optional<fs::path> chosen = desktop.choose_file("Vidéo à transcrire", VIDEO_FILTER)) {
            path = chosen->string();
            forget_previous_file(panel.analysis, requests);
        }
    }
}

// Only a regular file (or a link to one) reaches the panel: FFmpeg reading a
// pipe or a device would wait for ever. Looking at the path never opens it.
bool names_regular_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

void transcription_quality_card(Ui& ui, Config& config, const std::optional<fs::path>& data_folder,
                                AppRequests& requests)
{
    section_heading(ui, "QUALITÉ DE LA TRANSCRIPTION");
    transcription_choice(ui, config, data_folder, requests, false);
}

} // namespace

void transcribe_page(Ui& ui, std::string& path, Config& config, const TranscriptionPanelInputs& panel,
                     const DesktopServices& desktop, AppRequests& requests)
{
    card(standard_card(), [&] { video_choice_card(ui, path, panel, desktop, requests); });
    vertical_space(8);
    card(standard_card(), [&] { transcription_quality_card(ui, config, panel.data_folder, requests); });
    vertical_space(8);

    const std::string video(trim_white_space(path));
    if (video.empty())
        return;
    if (names_regular_file(video))
        transcription_panel(ui, panel, requests, video);
    else
        wrapped_text_at(ui, "Ce fichier est introuvable.", 15, current_palette().red);
}
