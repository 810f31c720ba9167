// The recordings list (five rows on the home page, up to 200 on the
// Enregistrements page) and that page's header. Each row shows a recording's
// name, date and state, with the buttons its state allows. The list is drawn
// from the rows a helper thread lists (read_page_facts, app_steps.h).
#include "app/icon_painter.h"
#include "app/pages/page_layout.h"
#include "app/pages/pages.h"
#include "app/widgets.h"
#include "session/rfc3339.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr float ICON_EDGE = 26;
constexpr float MIN_TEXT_WIDTH = 160; // below this, a row's buttons go under its text

// A row button's click, carried out once every row is drawn.
struct RowAction {
    enum class Kind { Format, Reveal, Open, Transcribe };
    Kind kind = Kind::Reveal;
    fs::path path;
};

// "01/03/2025 23:30", in the offset the text carries; empty when the text is
// not an RFC 3339 date and time.
std::string started_at_display(const std::string& started_at)
{
    if (!parse_rfc3339(started_at))
        return "";
    // The text was read whole, so its fields stand at fixed places:
    // YYYY-MM-DDTHH:MM.
    return started_at.substr(8, 2) + "/" + started_at.substr(5, 2) + "/" + started_at.substr(0, 4) + " " +
           started_at.substr(11, 5);
}

float button_width(std::string_view label)
{
    return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// One recording's row; a click is written into `action`.
void recording_row(Ui& ui, const RecordingRow& row, std::optional<RowAction>& action)
{
    const Palette& palette = current_palette();
    const SessionRecord& record = row.session.record;
    const std::optional<VideoFiles>& files = row.files;

    std::string state = "interrompu";
    if (record.state == SessionState::Finished)
        state = row.transcribed ? "transcrit" : "non transcrit";
    std::string second_line = started_at_display(record.started_at) + " · " + state;
    if (row.formatted_title)
        second_line += " · " + *row.formatted_title;

    // The buttons, right to left.
    struct RowButton {
        const char* label;
        RowAction action;
    };
    std::vector<RowButton> buttons;
    buttons.push_back({"Dossier", {RowAction::Kind::Reveal, files ? files->video : row.session.folder}});
    if (row.transcribed) {
        if (row.guide_present)
            buttons.push_back({"Index", {RowAction::Kind::Open, files->guide}});
    } else if (files) {
        buttons.push_back({"Transcrire", {RowAction::Kind::Transcribe, files->video}});
    }
    if (row.transcribed && files) {
        if (row.formatted_title) {
            buttons.push_back({"Texte", {RowAction::Kind::Open, files->transcript_txt}});
        } else {
            buttons.push_back({"Mettre en forme", {RowAction::Kind::Format, files->video}});
        }
    }

    const ImVec2 row_start = ImGui::GetCursorPos();
    const float right_edge = row_start.x + ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float buttons_width = 0;
    for (const RowButton& button : buttons)
        buttons_width += spacing + button_width(button.label);
    // The text column ends before the first button; a row too narrow for
    // both puts its buttons on a line of their own under the text.
    const float text_left = row_start.x + ICON_EDGE + spacing;
    const bool buttons_below = right_edge - buttons_width - text_left < MIN_TEXT_WIDTH;
    const float text_width = std::max(1.0f, (buttons_below ? right_edge : right_edge - buttons_width) - text_left);

    const ImVec2 icon_min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(ICON_EDGE, ICON_EDGE));
    paint_icon(ui, icon_min, ImVec2(icon_min.x + ICON_EDGE, icon_min.y + ICON_EDGE), Icon::Video, palette.accent);
    ImGui::SameLine();
    ImGui::BeginGroup();
    text_cut_to_width(ui, record.name, 15, palette.text, text_width);
    text_cut_to_width(ui, second_line, 13, palette.muted, text_width);
    ImGui::EndGroup();
    const float text_height = ImGui::GetItemRectSize().y;
    const ImVec2 after_row = ImGui::GetCursorPos();

    const float button_height = ImGui::GetFrameHeight();
    float row_height = std::max({ICON_EDGE, text_height, button_height});
    float buttons_top = row_start.y + (row_height - button_height) / 2;
    if (buttons_below) {
        buttons_top = row_start.y + std::max(ICON_EDGE, text_height) + ImGui::GetStyle().ItemSpacing.y;
        row_height = buttons_top - row_start.y + button_height;
    }
    float x = right_edge;
    for (const RowButton& button : buttons) {
        x -= button_width(button.label);
        ImGui::SetCursorPos(ImVec2(x, buttons_top));
        if (probed_button(ui, button.label))
            action = button.action;
        x -= spacing;
    }
    const float next_row_y = row_start.y + row_height + ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorPos(ImVec2(after_row.x, std::max(after_row.y, next_row_y)));
}

// A recording to transcribe or format goes to the Transcrire page.
void carry_out(const RowAction& action, AppRequests& requests)
{
    switch (action.kind) {
    case RowAction::Kind::Reveal:
        requests.push_back(RevealFile{action.path});
        break;
    case RowAction::Kind::Open:
        requests.push_back(OpenFile{action.path});
        break;
    case RowAction::Kind::Transcribe:
        requests.push_back(ShowOnTranscribePage{action.path, ShowOnTranscribePage::Forget::Transcription});
        break;
    case RowAction::Kind::Format:
        requests.push_back(ShowOnTranscribePage{action.path, ShowOnTranscribePage::Forget::Summary});
        break;
    }
}

void no_recordings_label(Ui& ui)
{
    const char* text = "Aucun enregistrement pour le moment.";
    const float width = ImGui::CalcTextSize(text).x;
    const float available = ImGui::GetContentRegionAvail().x;
    if (available > width)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) / 2);
    text_at(ui, text, 15, current_palette().muted);
}

void recordings_page_header(Ui& ui, const std::optional<fs::path>& folder, AppRequests& requests)
{
    text_at(ui, "Enregistrements", 22, current_palette().text);
    if (folder) {
        const char* label = "Ouvrir le dossier des enregistrements";
        align_right(button_width(label));
        if (ImGui::GetContentRegionAvail().x < button_width(label))
            ImGui::NewLine(); // no room beside the title
        if (probed_button(ui, label))
            requests.push_back(RevealFile{*folder});
    }
}

} // namespace

void recordings_list(Ui& ui, const std::optional<RecordingsScanResult>& listing, AppRequests& requests, size_t limit)
{
    const std::span<const RecordingRow> rows = listing ? std::span<const RecordingRow>(listing->recordings)
                                                       : std::span<const RecordingRow>();
    if (rows.empty()) {
        vertical_space(10);
        // Before the first listing has come back nothing is known yet.
        if (listing)
            no_recordings_label(ui);
        vertical_space(10);
        return;
    }

    std::optional<RowAction> action;
    ImGui::PushID("recordings_list");
    const size_t shown = std::min(limit, rows.size());
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0)
            separator_line();
        ImGui::PushID(static_cast<int>(i));
        recording_row(ui, rows[i], action);
        ImGui::PopID();
    }
    ImGui::PopID();
    if (action)
        carry_out(*action, requests);
}

void recordings_page(Ui& ui, const std::optional<RecordingsScanResult>& listing,
                     const std::optional<fs::path>& recordings_dir, AppRequests& requests)
{
    recordings_page_header(ui, recordings_dir, requests);
    vertical_space(6);
    card(standard_card(), [&] { recordings_list(ui, listing, requests, 200); });
}
