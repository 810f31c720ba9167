// The Transcrire page: any video or sound file, typed, pasted or chosen in
// the file dialog, the speech model, then the file's transcription panel.
#include "app/pages/pages.h"

#include "app/app.h"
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
void forget_previous_file(App& app)
{
    if (!app.analysis_job.running())
        app.clear_transcription();
}

void video_choice_card(App& app)
{
    Ui& ui = *app.ui;
    section_heading(ui, "VIDÉO À TRANSCRIRE");
    wrapped_text_at(ui, "Choisissez une vidéo déjà enregistrée (par Morvela ou autre). Les fichiers sont écrits à côté "
                        "d'elle.",
                    15, current_palette().muted);
    const TextFieldResponse field = text_field(ui, "fichier_a_transcrire", app.transcribe_path,
                                               "Collez le chemin du fichier (clic droit) ou cliquez sur Parcourir");
    if (field.changed)
        forget_previous_file(app);
    if (probed_button(ui, "Parcourir…")) {
        if (std::optional<fs::path> chosen = app.services.choose_file("Vidéo à transcrire", VIDEO_FILTER)) {
            app.transcribe_path = chosen->string();
            forget_previous_file(app);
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

void transcription_quality_card(App& app)
{
    section_heading(*app.ui, "QUALITÉ DE LA TRANSCRIPTION");
    transcription_choice(app, false);
}

} // namespace

void transcribe_page(App& app)
{
    if (!app.ui)
        return;
    card(standard_card(), [&] { video_choice_card(app); });
    vertical_space(8);
    card(standard_card(), [&] { transcription_quality_card(app); });
    vertical_space(8);

    const std::string path(trim_white_space(app.transcribe_path));
    if (path.empty())
        return;
    if (names_regular_file(path))
        transcription_panel(app, path);
    else
        wrapped_text_at(*app.ui, "Ce fichier est introuvable.", 15, current_palette().red);
}
