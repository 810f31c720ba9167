#include "support/headless_ui.h"

#include "theme/theme.h"

#include <imgui_internal.h>

#include <map>

namespace {

// Baked once per process and density: building the atlas is the slow part.
struct SharedFonts {
    ImFontAtlas atlas;
    FontTable table;
};

SharedFonts& shared_fonts(float pixels_per_point)
{
    static auto* fonts = new std::map<float, SharedFonts>; // kept to the end: contexts point into it
    auto found = fonts->find(pixels_per_point);
    if (found == fonts->end()) {
        found = fonts->try_emplace(pixels_per_point).first;
        found->second.table.build(found->second.atlas, pixels_per_point);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        found->second.atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    return found->second;
}

} // namespace

HeadlessUi::HeadlessUi(ImVec2 display_size, float pixels_per_point)
    : ui([this](std::string_view name, const RgbaImage& image) -> std::optional<Texture> {
          uploads.push_back(RecordedUpload{std::string(name), image.width_px, image.height_px, image});
          return Texture{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(uploads.size())), image.width_px,
                         image.height_px};
      })
{
    SharedFonts& fonts = shared_fonts(pixels_per_point);
    context_ = ImGui::CreateContext(&fonts.atlas);
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display_size;
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // as the window: keyboard activation is a click
    for (int key = 0; key < ImGuiKey_COUNT; ++key)
        io.KeyMap[key] = key; // key indexes of io.KeysDown
    ui.fonts = fonts.table;
    ui.pixels_per_point = pixels_per_point;
    ui.probe.enabled = true;
    ui.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
    io.FontDefault = ui.fonts.font(TextStyle::Body);
    apply_theme(false);
}

HeadlessUi::~HeadlessUi()
{
    ImGui::DestroyContext(context_);
}

ImGuiIO& HeadlessUi::io()
{
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO();
}

void HeadlessUi::frame(const std::function<void()>& draw)
{
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
    begin_ui_frame(ui);
    if (!host_window) {
        draw();
        ImGui::Render();
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##host", nullptr, flags);
    draw();
    ImGui::End();
    ImGui::Render();
}

bool HeadlessUi::click(std::string_view label, const std::function<void()>& draw, int button)
{
    const ProbedItem* item = ui.probe.find(label);
    if (!item) {
        frame(draw);
        item = ui.probe.find(label);
    }
    if (!item)
        return false;
    ImGuiIO& io = this->io();
    io.MousePos = ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    frame(draw);
    io.MouseDown[button] = true;
    frame(draw);
    io.MouseDown[button] = false;
    frame(draw);
    return true;
}

void HeadlessUi::type(std::string_view text, const std::function<void()>& draw)
{
    io().AddInputCharactersUTF8(std::string(text).c_str());
    frame(draw);
}

bool HeadlessUi::window_shown(std::string_view title) const
{
    ImGui::SetCurrentContext(context_);
    ImGuiWindow* window = ImGui::FindWindowByName(std::string(title).c_str());
    return window && window->Active && !window->Hidden;
}
