// Whether recordings are transcribed, and with which speech model; and the
// settings' Transcription tab around that choice.
#include "app/pages/pages.h"

#include "app/text_field.h"
#include "app/widgets.h"
#include "text/number_text.h"
#include "theme/palette.h"

#include <imgui.h>

#include <string>

namespace {

// "environ 370 Mo à télécharger", "déjà prête", or nothing without the tools' facts.
std::string download_text(const ToolsOnDisk* tools, SpeechModel model)
{
    const ToolsOnDisk::SpeechTools* speech = speech_tools_on_disk(tools, model);
    if (!speech)
        return "";
    return speech->bytes_missing > 0 ? "environ " + format_size(speech->bytes_missing) + " à télécharger"
                                     : "déjà prête";
}

} // namespace

void transcription_choice(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests, bool offer_none)
{
    bool changed = false;

    if (offer_none) {
        const bool none_selected = !config.transcrire_apres_enregistrement;
        if (probed_radio(ui, "Sans transcription (rien à télécharger)", none_selected) && !none_selected) {
            config.transcrire_apres_enregistrement = false;
            changed = true;
        }
    }

    // Without "Sans transcription" the stored model is always the one shown.
    const bool model_shown = !offer_none || config.transcrire_apres_enregistrement;
    for (const Choice<SpeechModel>& option : SPEECH_MODEL_CHOICES) {
        const std::string label = std::string(option.label) + " : " + std::string(option.note) + " (" +
                                  download_text(tools, option.value) + ")";
        const bool selected = model_shown && config.transcription_model == option.value;
        if (probed_radio(ui, label, selected) && !selected) {
            config.transcription_model = option.value;
            if (offer_none)
                config.transcrire_apres_enregistrement = true;
            changed = true;
        }
    }

    if (changed)
        requests.push_back(SaveSettings{});
}

void transcription_tab(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests)
{
    const Palette& palette = current_palette();

    transcription_choice(ui, config, tools, requests, true);
    vertical_space(4);
    if (probed_checkbox(ui, "Lancer l'IA automatiquement à la fin de la transcription", config.auto_summarize))
        requests.push_back(SaveSettings{});
    wrapped_text_at(ui,
                    "L'IA réécrit le fichier texte : titre, résumé, chapitres et actions. La première fois, elle est "
                    "téléchargée (2,5 Go).",
                    15, palette.muted);
    vertical_space(4);
    text_at(ui, "Mots à reconnaître en priorité", 15, palette.text);
    text_at(ui, "Noms propres, termes métier, séparés par des virgules.", 15, palette.muted);
    // The text changes with each keystroke; it reaches the file when the field is left.
    if (text_field(ui, "vocabulaire", config.vocabulary, "ChatGPT, Gemini, workflow").lost_focus)
        requests.push_back(SaveSettings{});
}
