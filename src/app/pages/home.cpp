// The home page: the first-use transcription question, the clock and date,
// the tiles of the pages that have one (pages.h) and the most recent
// recordings.
#include "app/pages/page_layout.h"

#include "app/pages/pages.h"
#include "app/widgets.h"
#include "theme/palette.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr float TILE_WIDTH = 130; // page_tab_tile's
constexpr float TILE_GAP = 26;
constexpr float MIN_TILE_GAP = 12;
constexpr float RECENT_COLUMN_WIDTH = 700;
constexpr size_t RECENT_ROWS = 5;

constexpr size_t TILE_COUNT =
    static_cast<size_t>(std::ranges::count_if(PAGES, [](const PageEntry& entry) { return entry.tile.has_value(); }));

// The pages with a tile, by the tile's place from the left. A place taken
// twice or past the count stops the build.
constexpr std::array<const PageEntry*, TILE_COUNT> TILED_PAGES = [] {
    std::array<const PageEntry*, TILE_COUNT> tiled{};
    for (const PageEntry& entry : PAGES)
        if (entry.tile) {
            if (tiled.at(entry.tile->position))
                throw "two tiles in one place";
            tiled.at(entry.tile->position) = &entry;
        }
    return tiled;
}();

// 598 for four tiles.
constexpr float TILES_WIDTH = TILE_COUNT * TILE_WIDTH + (TILE_COUNT - 1) * TILE_GAP;

void transcription_intro_card(Ui& ui, Config& config, const ToolsOnDisk* tools, AppRequests& requests)
{
    const Palette& p = current_palette();
    section_heading(ui, "TRANSCRIPTION DES RÉUNIONS");
    wrapped_text_at(ui,
                    "Morvela peut écrire le texte de ce qui se dit, après la réunion : vos paroles (« Moi ») et celles "
                    "des autres (« Participants »). Tout reste sur votre ordinateur.",
                    15, p.text);
    wrapped_text_at(ui, "Vous pourrez changer ce choix à tout moment dans les réglages.", 15, p.muted);
    transcription_choice(ui, config, tools, requests, true);
    if (probed_button(ui, "Valider mon choix")) {
        config.transcription_asked = true;
        requests.push_back(SaveSettings{});
    }
}

// Until the first reading of the local time (a few milliseconds) the two
// lines keep their place, empty.
void header_clock(Ui& ui, const std::optional<LocalTime>& now)
{
    const Palette& p = current_palette();
    vertical_space(6);
    centred_line(ui, now ? hour_minute_text(now->hour, now->minute) : std::string(), 46, p.text);
    centred_line(ui, now ? french_date_text(now->year, now->month, now->day) : std::string(), 15, p.muted);
    vertical_space(14);
}

void page_tiles(Page& page, Ui& ui)
{
    // A little short of room, the gaps narrow; too narrow for four in a row
    // (a small or zoomed window), two rows of two, or one column.
    const float available = ImGui::GetContentRegionAvail().x;
    const float tiles = static_cast<float>(TILED_PAGES.size());
    size_t per_row = TILED_PAGES.size();
    float gap = TILE_GAP;
    if (available < TILES_WIDTH) {
        gap = std::floor((available - tiles * TILE_WIDTH) / (tiles - 1));
        if (gap < MIN_TILE_GAP) {
            gap = TILE_GAP;
            per_row = available < 2 * TILE_WIDTH + TILE_GAP ? 1 : 2;
        }
    }
    const float row_width = static_cast<float>(per_row) * (TILE_WIDTH + gap) - gap;
    const float row_left = ImGui::GetCursorPosX() + centring_space(available, row_width);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, ImGui::GetStyle().ItemSpacing.y));
    for (size_t i = 0; i < TILED_PAGES.size(); ++i) {
        const PageEntry& entry = *TILED_PAGES[i];
        if (i % per_row != 0)
            ImGui::SameLine();
        else
            ImGui::SetCursorPosX(row_left);
        if (page_tab_tile(ui, entry.tile->icon, entry.tile->label, entry.tile->colour))
            page = entry.page; // drawn from the next frame
    }
    ImGui::PopStyleVar();
}

void recent_recordings_card(Ui& ui, Page& page, const std::optional<RecordingsScanResult>& recordings,
                            AppRequests& requests)
{
    section_heading(ui, "ENREGISTREMENTS RÉCENTS");
    recordings_list(ui, recordings, requests, RECENT_ROWS);
    separator_line();
    if (link_text(ui, "Ouvrir tous les enregistrements  >"))
        page = Page::Recordings;
}

void recent_recordings_column(const std::function<void()>& draw_card)
{
    // Narrower windows shrink the column to the space there is.
    const float available = ImGui::GetContentRegionAvail().x;
    const float width = std::min(RECENT_COLUMN_WIDTH, available);
    in_column(available / 2 - width / 2, width, [&] { card(standard_card(), draw_card); });
}

} // namespace

void home_page(Ui& ui, const HomePageInputs& in, AppRequests& requests)
{
    if (!in.config.transcription_asked) {
        card(standard_card(), [&] { transcription_intro_card(ui, in.config, in.tools, requests); });
        vertical_space(8);
    }
    header_clock(ui, in.clock);
    page_tiles(in.page, ui);
    vertical_space(16);
    recent_recordings_column([&] { recent_recordings_card(ui, in.page, in.recordings, requests); });
}
