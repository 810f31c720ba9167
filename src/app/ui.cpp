/*
 * Records the probe's items and texts and keeps the Ui's shortest repaint request; begin_ui_frame
 * empties both, so it must run before each frame's widgets.
 */
#include "app/ui.h"

#include "shell/openers.h"

#include <algorithm>

void WidgetProbe::note_last_item(std::string_view label)
{
    if (!enabled)
        return;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    items.push_back(ProbedItem{std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                               draw_list->GetClipRectMin(), draw_list->GetClipRectMax()});
}

const ProbedItem* WidgetProbe::find(std::string_view label) const
{
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->label == label)
            return &*it;
    }
    return nullptr;
}

void WidgetProbe::note_text(std::string_view text)
{
    if (enabled)
        texts.emplace_back(text);
}

bool WidgetProbe::shows_text(std::string_view text) const
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// images is declared before upload, so it copies the function before upload moves it away.
Ui::Ui(TextureUpload upload_texture) : images(upload_texture), upload(std::move(upload_texture)), open_url(::open_url)
{
}

void Ui::request_repaint_within(std::chrono::milliseconds delay)
{
    // The shortest request wins: 250 ms then 16 ms keeps 16 ms, and a later 100 ms leaves it.
    if (!repaint_within || delay < *repaint_within)
        repaint_within = delay;
}

void begin_ui_frame(Ui& ui)
{
    ui.probe.items.clear();
    ui.probe.texts.clear();
    ui.repaint_within.reset();
}
