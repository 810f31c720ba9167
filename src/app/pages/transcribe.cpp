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
// running job keeps its record. What lies beside the file is read again,
// even when the same file is chosen again.
void forget_previous_file(const AnalysisJob& job, AppRequests& requests)
{
    if (!job.running())
        requests.push_back(ClearTranscription{});
    requests.push_back(ReadDiskFacts{});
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

void transcription_quality_card(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests)
{
    section_heading(ui, "QUALITÉ DE LA TRANSCRIPTION");
    transcription_choice(ui, config, tools, requests, false);
}

} // namespace

void transcribe_page(Ui& ui, std::string& path, Config& config, const TranscriptionPanelInputs& panel,
                     const DesktopServices& desktop, AppRequests& requests)
{
    card(standard_card(), [&] { video_choice_card(ui, path, panel, desktop, requests); });
    vertical_space(8);
    card(standard_card(), [&] { transcription_quality_card(ui, config, panel.tools, requests); });
    vertical_space(8);

    const std::string video(trim_white_space(path));
    if (video.empty())
        return;
    // Only a regular file (or a link to one) reaches the panel: FFmpeg
    // reading a pipe or a device would wait for ever. Nothing shows until
    // the path has been looked at.
    const VideoOnDisk* facts = video_on_disk(panel.videos, video);
    if (!facts)
        return;
    if (facts->regular_file)
        transcription_panel(ui, panel, requests, video);
    else
        wrapped_text_at(ui, "Ce fichier est introuvable.", 15, current_palette().red);
}
