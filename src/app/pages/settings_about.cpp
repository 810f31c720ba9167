// The À propos tab: version, manual update check, maker, OBS in use,
// licences.
#include "app/pages/pages.h"
#include "app/pages/settings.h"

#include "app/embedded_images.h"
#include "app/updater/updater.h"
#include "app/widgets.h"
#include "theme/palette.h"
#include "tools/versions.h"

#include <imgui.h>

#include <string>

namespace {

void check_update_button(App& app, const Manifest* update, bool checking)
{
    Ui& ui = *app.ui;
    if (!update) {
        ImGui::BeginDisabled(checking);
        const bool clicked = probed_button(ui, "Rechercher une mise à jour");
        ImGui::EndDisabled();
        if (clicked && !checking)
            start_manual_update_check(app);
    } else if (probed_button(ui, "Mettre à jour vers Morvela " + update->version)) {
        app.update_ui.window_open = true;
    }
    if (app.update_ui.manual_check) {
        ImGui::SameLine();
        spinner(ui);
        ImGui::SameLine();
        label_text(ui, "Recherche en cours…", current_palette().muted);
    }
}

} // namespace

std::string obs_studio_text(const Config& config)
{
    if (config.custom_obs)
        return "version personnalisée (" + config.custom_obs->string() + ")";
    if (config.obs_version)
        return *config.obs_version;
    return "non téléchargé";
}

void about_tab_card(App& app)
{
    Ui& ui = *app.ui;
    const Palette& p = current_palette();
    label_text(ui, "Morvela " + std::string(APP_VERSION_TEXT), p.text, 18);
    label_text(ui, "Enregistreur d'écran pour visioconférences, avec transcription locale par source.", p.muted);
    vertical_space(6);

    const Manifest* update = known_update(app.update_ui);
    const bool checking = app.update_ui.manual_check.has_value();
    check_update_button(app, update, checking);
    if (app.update_ui.status && !update && !checking)
        label_text(ui, *app.update_ui.status, p.muted);
    if (update)
        label_text(ui, "Une nouvelle version est disponible : cliquez pour l'installer.", p.muted);

    vertical_space(6);
    label_text(ui, "Un projet créé par Quorbel.", p.text);
    vertical_space(4);
    links_menu(ui, app.social_icons, app.config.dark_theme, app.services.maker_links);
    vertical_space(6);
    label_text(ui, "OBS Studio : " + obs_studio_text(app.config), p.text);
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
