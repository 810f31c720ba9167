#include "app/ui.h"

#include "shell/openers.h"

void WidgetProbe::note_last_item(std::string_view label)
{
    if (!enabled)
        return;
    items.push_back(ProbedItem{std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

void WidgetProbe::note_last_text(std::string_view text)
{
    if (!enabled)
        return;
    texts.push_back(ProbedItem{std::string(text), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
}

namespace {

const ProbedItem* last_with_label(const std::vector<ProbedItem>& list, std::string_view label)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->label == label)
            return &*it;
    }
    return nullptr;
}

} // namespace

const ProbedItem* WidgetProbe::find(std::string_view label) const
{
    return last_with_label(items, label);
}

const ProbedItem* WidgetProbe::find_text(std::string_view text) const
{
    return last_with_label(texts, text);
}

Ui::Ui(TextureUpload upload_texture) : images(upload_texture), upload(std::move(upload_texture)), open_url(::open_url)
{
}

void Ui::request_repaint_within(std::chrono::milliseconds delay)
{
    if (!repaint_within || delay < *repaint_within)
        repaint_within = delay;
}

void begin_ui_frame(Ui& ui)
{
    ui.probe.items.clear();
    ui.probe.texts.clear();
    ui.repaint_within.reset();
}
