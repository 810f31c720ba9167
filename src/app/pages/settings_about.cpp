// The À propos tab: version, manual update check, maker, OBS in use,
// licences.
#include "app/pages/pages.h"
#include "app/pages/settings.h"

#include "app/embedded_images.h"
#include "app/widgets.h"
#include "theme/palette.h"
#include "tools/versions.h"

#include <imgui.h>

#include <string>

namespace {

// With no known update, the button starts a manual check; it is greyed out while one runs, and a
// click during that time is also ignored. With an update known, the button opens the update window
// instead.
void check_update_button(Ui& ui, const UpdateUi& update_ui, AppRequests& requests, const Manifest* update,
                         bool checking)
{
    if (!update) {
        ImGui::BeginDisabled(checking);
        const bool clicked = probed_button(ui, "Rechercher une mise à jour");
        ImGui::EndDisabled();
        if (clicked && !checking)
            requests.push_back(StartManualUpdateCheck{});
    } else if (probed_button(ui, "Mettre à jour vers Morvela " + update->version)) {
        requests.push_back(OpenUpdateWindow{});
    }
    // The spinner and its text follow update_ui.manual_check, the same value that disables the
    // button, so they show exactly while the check runs.
    if (update_ui.manual_check) {
        ImGui::SameLine();
        spinner(ui);
        ImGui::SameLine();
        label_text(ui, "Recherche en cours…", current_palette().muted);
    }
}

} // namespace

std::string obs_studio_text(const Config& config)
{
    // A custom OBS path takes precedence over a downloaded version; with neither, the text says
    // nothing was downloaded.
    if (config.custom_obs)
        return "version personnalisée (" + config.custom_obs->string() + ")";
    if (config.obs_version)
        return *config.obs_version;
    return "non téléchargé";
}

void about_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    const Palette& p = current_palette();
    label_text(ui, "Morvela " + std::string(APP_VERSION_TEXT), p.text, 18);
    label_text(ui, "Enregistreur d'écran pour visioconférences, avec transcription locale par source.", p.muted);
    vertical_space(6);

    // A null result means no update is offered; it decides both which button shows and whether the
    // message below appears.
    const Manifest* update = known_update(in.update);
    const bool checking = in.update.manual_check.has_value();
    check_update_button(ui, in.update, requests, update, checking);
    // The last status line shows only when no update is offered and no check runs, so it never
    // competes with the spinner or the update message.
    if (in.update.status && !update && !checking)
        label_text(ui, *in.update.status, p.muted);
    if (update)
        label_text(ui, "Une nouvelle version est disponible : cliquez pour l'installer.", p.muted);

    vertical_space(6);
    label_text(ui, "Un projet créé par Quorbel.", p.text);
    vertical_space(4);
    links_menu(ui, in.social_icons, in.config.dark_theme, in.services.maker_links);
    vertical_space(6);
    label_text(ui, "OBS Studio : " + obs_studio_text(in.config), p.text);
    vertical_space(6);
    label_text(ui, "Licences des outils utilisés", p.text);
    for (std::string_view line : {
             "OBS Studio (GPL-2.0), téléchargé depuis le site officiel, non redistribué",
             "FFmpeg, version LGPL (extraction des pistes et des captures)",
             "whisper.cpp et modèles Whisper (MIT) : reconnaissance vocale locale",
             "Silero VAD (MIT) : détection de la parole",
             "llama.cpp (MIT) et Qwen3-4B (Apache-2.0) : résumés par IA locale",
             "Lucide (ISC) : icônes de l'interface",
         })
        label_text(ui, line, p.muted);
    vertical_space(6);
    label_text(ui, "Tout reste sur votre ordinateur.", p.muted);
}
