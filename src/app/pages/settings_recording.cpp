// The Enregistrement and Raccourcis clavier tabs.
#include "app/pages/settings.h"

#include "app/text_field.h"
#include "app/widgets.h"
#include "hotkey/hotkey.h"
#include "recorder/readiness.h"
#include "text/unicode_text.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// What differs between the two hotkey cards.
struct HotkeyCard {
    std::string_view title;
    std::string_view explanation;
    std::string_view field_id;
    std::string_view hint;
    std::string_view duplicate_text;
    std::string_view example;
};

// `stored` is the Config field of this card's hotkey, `other` the other card's.
void hotkey_card(Ui& ui, AppRequests& requests, const HotkeyCard& text, HotkeySlot& slot, std::string& stored,
                 const std::string& other, const std::string& reset_value)
{
    const Palette& p = current_palette();
    label_text(ui, text.title, p.text);
    label_text(ui, text.explanation, p.muted);
    // The text is checked only when the field loses focus. A valid entry clears the error, is
    // stored trimmed and is saved. A refused one leaves the stored hotkey as it was and keeps the
    // typed text, with its error shown under the field.
    if (text_field(ui, text.field_id, slot.text, text.hint).lost_focus) {
        std::expected<std::string, std::string> checked =
            check_hotkey_field(slot.text, other, text.duplicate_text);
        if (checked) {
            slot.error.reset();
            stored = *checked;
            requests.push_back(SaveSettings{});
        } else {
            slot.error = checked.error();
        }
    }
    if (slot.error)
        label_text(ui, *slot.error, p.red);
    label_text(ui, text.example, p.muted);
    // Reset writes the default to the field and to the config, clears any error and saves at once.
    if (probed_button(ui, "Rétablir le raccourci d'origine")) {
        slot.text = reset_value;
        slot.error.reset();
        stored = reset_value;
        requests.push_back(SaveSettings{});
    }
}

} // namespace

std::string screen_label(const Monitor& screen)
{
    return screen.name + " (" + std::to_string(screen.width) + "×" + std::to_string(screen.height) +
           (screen.primary ? ", principal" : "") + ")";
}

std::expected<std::string, std::string> check_hotkey_field(std::string_view text, std::string_view other,
                                                           std::string_view duplicate_text)
{
    // Parsing comes before the duplicate test, so a malformed text reports its parse error even if
    // it matches the other hotkey; the trimmed text, not the raw one, is compared and returned.
    const std::string trimmed(trim_white_space(text));
    std::expected<Hotkey, HotkeyError> parsed = parse_hotkey(trimmed);
    if (!parsed)
        return std::unexpected(hotkey_error_to_string(parsed.error()));
    if (same_hotkey(trimmed, other))
        return std::unexpected(std::string(duplicate_text));
    return trimmed;
}

// ---- Enregistrement ----

void recording_tab_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    const Palette& p = current_palette();
    bool changed = false;
    label_text(ui, "Qualité de la vidéo", p.text);
    // Picking the quality already selected is not a change; one SaveSettings at the end covers
    // every change on this card.
    for (const Choice<Quality>& choice : QUALITY_CHOICES) {
        const bool selected = in.config.quality == choice.value;
        if (probed_radio(ui, quality_label(choice.value, QualityLabelStyle::Radio), selected) && !selected) {
            in.config.quality = choice.value;
            changed = true;
        }
    }

    // The screen choice appears only with two screens or more. An index outside the list gives an
    // empty preview, and each item gets its own ID scope so two screens with the same label stay
    // distinct.
    if (in.screens.size() > 1) {
        vertical_space(4);
        label_text(ui, "Écran à enregistrer", p.text);
        const std::string preview =
            in.screen_index < in.screens.size() ? screen_label(in.screens[in.screen_index]) : std::string();
        if (probed_combo(ui, "ecran", preview, 320)) {
            for (size_t i = 0; i < in.screens.size(); ++i) {
                ImGui::PushID(static_cast<int>(i));
                // The screen index is set directly and does not count toward `changed`.
                if (probed_selectable(ui, screen_label(in.screens[i]), in.screen_index == i))
                    in.screen_index = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }

    vertical_space(4);
    label_text(ui, "Dossier des enregistrements", p.text);
    label_text(ui, "Collez un chemin complet (clic droit pour coller) ou utilisez « Parcourir ».", p.muted);
    const bool field_left =
        text_field(ui, "dossier", in.page.recordings_dir_text, "C:\\Users\\vous\\Videos\\Enregistrements").lost_focus;
    const bool browse = probed_button(ui, "Parcourir…");
    // The field's text is taken when the user leaves it, except for
    // "Parcourir…": a press there takes the focus first, and a half-typed
    // folder must not be created and saved on the way to the dialog. Only a
    // press that ends away from the button takes the text after all.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The flag lives in ImGui's state storage, so it survives from the frame the field is left to
    // the frame the press ends.
    const ImGuiID left_for_browse = ImGui::GetID("##dossier-quitte-pour-parcourir");
    if (field_left) {
        // IsItemActive refers here to the Parcourir button, the last item drawn: a field left
        // while that button is held defers the decision.
        if (ImGui::IsItemActive() || browse)
            storage->SetBool(left_for_browse, true);
        else
            requests.push_back(ApplyRecordingsDir{});
    }
    // Once the button is no longer held, the deferred text is applied, unless the press became a
    // click on Parcourir, which goes to the dialog instead.
    if (storage->GetBool(left_for_browse) && !ImGui::IsItemActive()) {
        storage->SetBool(left_for_browse, false);
        if (!browse)
            requests.push_back(ApplyRecordingsDir{});
    }
    // When choose_folder is unset, Parcourir does nothing.
    if (browse && in.services.choose_folder) {
        // The window waits for the dialog.
        std::optional<std::filesystem::path> chosen =
            in.services.choose_folder("Dossier où ranger les enregistrements", in.recordings_dir);
        if (chosen) {
            // A chosen folder replaces the field's text and is applied like a typed one.
            in.page.recordings_dir_text = chosen->string();
            requests.push_back(ApplyRecordingsDir{});
        } else {
            // Cancelled: the field shows again the folder recordings go to
            // (or the one being made for them), not a half-typed one that
            // was never taken.
            in.page.recordings_dir_text = in.recordings_dir ? in.recordings_dir->string() : std::string();
        }
    }
    if (changed)
        requests.push_back(SaveSettings{});
}

void zoom_auto_record_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    const Palette& p = current_palette();
    label_text(ui, "Profil Zoom : enregistrement automatique", p.text);
    bool changed = probed_checkbox(ui, "Démarrer l'enregistrement quand une réunion Zoom s'ouvre",
                                   in.config.auto_record);
    // The stop option is greyed out while automatic start is off; its stored value is kept, and
    // `|=` still draws it.
    ImGui::BeginDisabled(!in.config.auto_record);
    changed |= probed_checkbox(ui, "L'arrêter quand la réunion se termine (30 secondes après)", in.config.auto_stop);
    ImGui::EndDisabled();
    label_text(ui,
               "Morvela doit rester ouvert. L'enregistrement démarre sans confirmation : prévenez les participants.",
               p.muted);
    if (changed)
        requests.push_back(SaveSettings{});
}

// ---- Raccourcis clavier ----

void marker_hotkey_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    // static constexpr builds the card texts once, at compile time, not at each frame.
    static constexpr HotkeyCard texts{
        "Poser un moment important",
        "Pendant un enregistrement, ce raccourci note l'instant : fichier de repères pour le montage, transcription "
        "et index. La vidéo n'est pas modifiée.",
        "raccourci",
        "Ctrl+Alt+Shift+F9",
        "Ce raccourci est déjà celui du nouvel intervenant.",
        "Exemple : Ctrl+Alt+Shift+F9. Il faut au moins un modificateur (Ctrl, Alt, Maj).",
    };
    // Each card passes its own config field as the one to write and the other card's as the one to
    // compare against, so the two hotkeys are checked against each other in both directions; reset
    // restores this hotkey's value from default_config.
    hotkey_card(ui, requests, texts, in.hotkeys[MARKER_HOTKEY], in.config.marker_hotkey, in.config.guest_hotkey,
                default_config().marker_hotkey);
}

void guest_hotkey_card(Ui& ui, const SettingsPageInputs& in, AppRequests& requests)
{
    static constexpr HotkeyCard texts{
        "Noter l'arrivée d'un nouvel intervenant",
        "Pour un live ou un webinaire : à chaque invité qui arrive, appuyez sur ce raccourci. L'instant est noté à "
        "part (« Nouvel intervenant ») dans le fichier de repères, la transcription et l'index.",
        "raccourci-intervenant",
        "Ctrl+Alt+Shift+F10",
        "Ce raccourci est déjà celui du moment important.",
        "Exemple : Ctrl+Alt+Shift+F10.",
    };
    hotkey_card(ui, requests, texts, in.hotkeys[GUEST_HOTKEY], in.config.guest_hotkey, in.config.marker_hotkey,
                default_config().guest_hotkey);
}
