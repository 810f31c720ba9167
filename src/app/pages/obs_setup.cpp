// The OBS preparation screen, shown while no OBS is known: what Morvela
// needs OBS for, then the installation's progress, its failure and a retry.
#include "app/pages/page_layout.h"
#include "app/pages/pages.h"
#include "app/widgets.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace {

void obs_install_progress_row(const ObsInstallView& install, Ui& ui)
{
    const Palette& p = current_palette();
    if (install.progress && install.progress->second != 0) {
        const double ratio = static_cast<double>(install.progress->first) /
                             static_cast<double>(install.progress->second);
        char label[32];
        std::snprintf(label, sizeof label, "%.0f %%", ratio * 100.0);
        accent_progress_bar(ui, static_cast<float>(std::min(1.0, ratio)), label);
    } else {
        spinner(ui);
        ImGui::SameLine();
        text_at(ui, "Vérification et préparation…", 15, p.text);
    }
}

void obs_setup_card(const ObsInstallView& install, Ui& ui, AppRequests& requests)
{
    const Palette& p = current_palette();
    text_at(ui, "Préparation de Morvela", 22, p.text);
    wrapped_text_at(ui,
                    "Pour enregistrer l'écran et le son, Morvela s'appuie sur OBS Studio, un programme libre et "
                    "gratuit. Il est téléchargé une seule fois depuis le site officiel d'OBS, uniquement pour Morvela.",
                    15, p.muted);
    wrapped_text_at(ui, "Téléchargement : environ 224 Mo.", 15, p.muted);
    vertical_space(6);
    if (!install.job) {
        bool clicked = false;
        if (install.error) {
            wrapped_text_at(ui, *install.error, 15, p.red);
            vertical_space(4);
            clicked = action_button(ui, "Réessayer le téléchargement", p.red, true);
        } else {
            clicked = action_button(ui, "Télécharger OBS", p.red, true);
        }
        if (clicked)
            requests.push_back(StartObsInstall{});
        return;
    }
    obs_install_progress_row(install, ui);
    wrapped_text_at(ui, "Merci de patienter, ne fermez pas la fenêtre.", 15, p.muted);
}

} // namespace

void obs_setup_page(Ui& ui, const ObsInstallView& install, AppRequests& requests)
{
    card(standard_card(), [&] { obs_setup_card(install, ui, requests); });
}
