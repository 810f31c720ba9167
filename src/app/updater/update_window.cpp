// The update window and the top bar's update button.
#include "app/updater/update_window.h"

#include "app/icon_painter.h"
#include "app/ui.h"
#include "app/widgets.h"
#include "text/number_text.h"
#include "theme/palette.h"
#include "tools/versions.h"

#include <imgui.h>

#include <chrono>
#include <string>

namespace {

// Width of the window's content and the wrap width of every line in it; draw_update_window sets
// the content size to it, and wrapped_text wraps this far right of wherever its line starts.
constexpr float CONTENT_WIDTH = 420;
constexpr float PROGRESS_WIDTH = 380;
// The update button's clickable square; the icon's square, BUTTON_ICON on each edge, sits at its
// centre, raised by the pulse's lift.
constexpr float BUTTON_CELL = 44;
constexpr float BUTTON_ICON = 26;
constexpr float HOVER_OPACITY = 0.14f;

// `points` of vertical space beyond the usual spacing between items.
void space(float points)
{
    // Moving the cursor adds no item, so the usual item spacing around this gap is kept as it is.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
}

// The wrap position is the cursor's x plus CONTENT_WIDTH, so an indented line still gets the full
// width. The colour is pushed only when one is given, and popped under the same test so the style
// stack stays balanced.
void wrapped_text(std::string_view text, std::optional<ImU32> colour = std::nullopt)
{
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + CONTENT_WIDTH);
    // The guillemets' inner spaces become no-break spaces, so a quoted word never wraps away from
    // its « or ».
    const std::string shown = with_no_break_spaces_in_guillemets(text);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopTextWrapPos();
    if (colour)
        ImGui::PopStyleColor();
}

// The download's progress; `received` is nothing once the installer is here.
void download_view(const Manifest& manifest, uint64_t received, std::optional<std::string_view> blocking_reason)
{
    const Palette& palette = current_palette();
    // Strong text: the theme draws it in the text colour.
    wrapped_text("Téléchargement de Morvela " + manifest.version + "…");
    space(6);
    // The bar's fraction comes from update_download_fraction; for example 5 MB received of 10 MB
    // gives 0.5. The overlay text is empty because the line below it gives the byte counts.
    ImGui::ProgressBar(update_download_fraction(received, manifest.size), ImVec2(PROGRESS_WIDTH, 0), "");
    wrapped_text(format_size(received) + " sur " + format_size(manifest.size), palette.muted);
    space(6);
    wrapped_text("Ne fermez pas Morvela : il se relancera tout seul dès que c'est fini.");
    if (blocking_reason) {
        // A downloaded installer waits for the recording or the job to end.
        space(6);
        wrapped_text(*blocking_reason, palette.orange);
    }
}

// The accept button is disabled while something blocks the installer, and its click is also tested
// against `blocked`, so a blocked frame never sets `accepted`. After a failure the same button
// reads as a retry. "Plus tard" is never disabled and only asks to close.
void update_window_buttons(Ui& ui, const Manifest& manifest, bool failed, bool blocked, UpdateWindowAnswer& output)
{
    ImGui::BeginDisabled(blocked);
    if (probed_button(ui, failed ? "Réessayer" : "Mettre à jour maintenant", ImVec2(190, 36)) && !blocked)
        output.accepted = manifest;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (probed_button(ui, "Plus tard", ImVec2(100, 36)))
        output.close = true;
}

// `failure` is null for an Available offer and points at the Failed state's text otherwise; being
// non-null turns the accept button into a retry.
void offer_view(Ui& ui, const Manifest& manifest, const std::string* failure,
                std::optional<std::string_view> blocking_reason, UpdateWindowAnswer& output)
{
    const Palette& palette = current_palette();
    text_at(ui, "Morvela " + manifest.version + " est disponible", 16, palette.text);
    wrapped_text("Vous avez la version " + std::string(APP_VERSION_TEXT) + ".", palette.muted);
    space(6);
    for (const std::string& line : release_note_lines(manifest.notes))
        wrapped_text("• " + line);
    if (failure) {
        space(6);
        wrapped_text(*failure, palette.red);
    }
    space(8);
    wrapped_text("Morvela va se fermer, se mettre à jour (quelques secondes), puis se rouvrir tout seul. Vos "
                 "réglages et vos enregistrements ne changent pas.");
    if (blocking_reason) {
        space(6);
        wrapped_text(*blocking_reason, palette.orange);
    }
    space(10);
    update_window_buttons(ui, manifest, failure != nullptr, blocking_reason.has_value(), output);
}

void update_window(Ui& ui, const UpdateState& state, std::optional<std::string_view> blocking_reason,
                   UpdateWindowAnswer& output)
{
    // Downloading reads the download's byte counter on each frame and shows no blocking sentence.
    // Ready draws a full bar (received equals the size) together with the reason the installer
    // still waits. None leaves nothing to show, so the answer asks the window to close.
    if (const auto* downloading = std::get_if<UpdateState::Downloading>(&state.value))
        download_view(downloading->manifest, downloading->received->load(), std::nullopt);
    else if (const auto* ready = std::get_if<UpdateState::Ready>(&state.value))
        download_view(ready->manifest, ready->manifest.size, blocking_reason);
    else if (const auto* available = std::get_if<UpdateState::Available>(&state.value))
        offer_view(ui, available->manifest, nullptr, blocking_reason, output);
    else if (const auto* failed = std::get_if<UpdateState::Failed>(&state.value))
        offer_view(ui, failed->manifest, &failed->text, blocking_reason, output);
    else
        output.close = true;
}

} // namespace

// Returns at once when no update is known. An invisible button is the hit area, and the highlight,
// icon and red badge are painted over its rectangle. A click pushes an OpenUpdateWindow request
// instead of opening anything here.
void update_banner(Ui& ui, const UpdateUi& update, AppClock::time_point now, AppRequests& requests)
{
    const Manifest* known = known_update(update);
    if (!known)
        return;
    const Palette& palette = current_palette();
    const std::string tooltip = "Mise à jour disponible : Morvela " + known->version;

    const bool clicked = ImGui::InvisibleButton("##update_banner", ImVec2(BUTTON_CELL, BUTTON_CELL));
    // The probe records the button under its tooltip text, because the button has no visible
    // label.
    ui.probe.note_last_item(tooltip);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw_list = ImGui::GetWindowDrawList();

    // Only an Available update bounces. While downloading, failed or ready the icon rests at the
    // cell's centre.
    const float lift = is<UpdateState::Available>(update.state)
                           ? update_pulse_lift(update_pulse_phase(now - update.banner_epoch))
                           : 0.0f;
    if (hovered)
        draw_list->AddRectFilled(min, max, with_alpha_scaled(palette.accent, HOVER_OPACITY), 10);
    // Subtracting the lift raises the icon, since y grows downward in screen space.
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2 - lift);
    paint_icon(ui, ImVec2(centre.x - BUTTON_ICON / 2, centre.y - BUTTON_ICON / 2),
               ImVec2(centre.x + BUTTON_ICON / 2, centre.y + BUTTON_ICON / 2), Icon::Download, palette.accent);
    // The badge is a 5-point dot whose centre is 9 points in from the right edge and 10 down from
    // the top.
    draw_list->AddCircleFilled(ImVec2(max.x - 9, min.y + 10), 5, palette.red);
    if (hovered)
        ImGui::SetTooltip("%s", tooltip.c_str());
    if (clicked)
        requests.push_back(OpenUpdateWindow{});
}

// The window is re-centred on every frame (pivot 0.5, 0.5) and can't be moved or resized. Its
// height follows its content through AlwaysAutoResize. End is called whether or not Begin returned
// true, as ImGui requires.
UpdateWindowAnswer draw_update_window(Ui& ui, const UpdateState& state, std::optional<std::string_view> blocking_reason)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowContentSize(ImVec2(CONTENT_WIDTH, 0));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings;
    bool open = true;
    UpdateWindowAnswer answer;
    if (ImGui::Begin("Mise à jour de Morvela", &open, flags)) {
        // On the frame the window first appears it asks for another frame at once, so the window's
        // layout settles without waiting for input.
        if (ImGui::IsWindowAppearing())
            ui.request_repaint_within(std::chrono::milliseconds(0));
        update_window(ui, state, blocking_reason, answer);
    }
    ImGui::End();
    // The close box clears `open`, and that becomes the same close answer as "Plus tard".
    if (!open)
        answer.close = true;
    return answer;
}
