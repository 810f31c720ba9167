#include "app/embedded_images.h"

#include "app/png_image.h"
#include "app/resources.h"

#include <imgui.h>

namespace {

constexpr float LINK_ICON_SIZE = 28;

} // namespace

std::optional<Texture> load_png_texture(const TextureUpload& upload, std::string name, std::span<const uint8_t> png)
{
    std::optional<RgbaImage> image = decode_png_rgba(png);
    if (!image)
        return std::nullopt;
    return upload(name, *image);
}

std::optional<Texture> load_logo_texture(const TextureUpload& upload)
{
    return load_png_texture(upload, "logo", embedded_logo_png());
}

SocialTextures load_social_textures(const TextureUpload& upload)
{
    SocialTextures textures;
    for (size_t n = 0; n < LINK_COUNT; ++n)
        textures.light[n] = load_png_texture(upload, "social-" + std::to_string(n), embedded_social_png(n, false));
    for (size_t n = 0; n < LINK_COUNT; ++n)
        textures.dark[n] = load_png_texture(upload, "social-dark-" + std::to_string(n), embedded_social_png(n, true));
    return textures;
}

void links_menu(Ui& ui, const SocialTextures& textures, bool dark, const MakerLinks& links)
{
    const auto& list = dark ? textures.dark : textures.light;
    bool first = true;
    for (size_t n = 0; n < LINK_COUNT; ++n) {
        if (!list[n] || links[n].url.empty())
            continue;
        if (!first)
            ImGui::SameLine();
        first = false;
        const MakerLink& link = links[n];
        ImGui::PushID(static_cast<int>(n));
        const bool clicked = ImGui::InvisibleButton("##link", ImVec2(LINK_ICON_SIZE, LINK_ICON_SIZE));
        ImGui::PopID();
        ui.probe.note_last_item(link.label);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 texture_size(static_cast<float>(list[n]->width_px), static_cast<float>(list[n]->height_px));
        const ImVec2 fitted = fit_into(texture_size, ImVec2(LINK_ICON_SIZE, LINK_ICON_SIZE));
        const ImVec2 image_min(min.x + (LINK_ICON_SIZE - fitted.x) / 2, min.y + (LINK_ICON_SIZE - fitted.y) / 2);
        ImGui::GetWindowDrawList()->AddImage(list[n]->id, image_min,
                                             ImVec2(image_min.x + fitted.x, image_min.y + fitted.y));
        if (ImGui::IsItemHovered()) {
            const std::string label(link.label);
            ImGui::SetTooltip("%s", label.c_str());
        }
        if (clicked && ui.open_url)
            ui.open_url(link.url);
    }
}
