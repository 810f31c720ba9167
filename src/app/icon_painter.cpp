#include "app/icon_painter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float ICON_STROKE_WIDTH = 1.75f;

float snap(float points, float pixels_per_point)
{
    return std::round(points * pixels_per_point) / pixels_per_point;
}

int pixel_count(float points, float pixels_per_point)
{
    const float pixels = std::round(points * pixels_per_point);
    return pixels <= 0 ? 0 : static_cast<int>(std::min(pixels, 1.0e6f));
}

} // namespace

Rgba8 premultiplied_rgba(ImU32 colour)
{
    const uint32_t a = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    auto channel = [&](unsigned shift) {
        const uint32_t value = (colour >> shift) & 0xFF;
        return static_cast<uint8_t>((value * a + 127) / 255);
    };
    return Rgba8{channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT),
                 static_cast<uint8_t>(a)};
}

void paint_icon(Ui& ui, ImVec2 min, ImVec2 max, Icon icon, ImU32 colour)
{
    IconRequest request;
    request.colour = premultiplied_rgba(colour);
    request.size_pt = std::min(max.x - min.x, max.y - min.y);
    request.stroke_width = ICON_STROKE_WIDTH;
    request.id = icon_id(icon);
    const IconDocument document = icon_svg(request);

    const float ppp = ui.pixels_per_point > 0 ? ui.pixels_per_point : 1.0f;
    const ImVec2 snapped_min(snap(min.x, ppp), snap(min.y, ppp));
    const ImVec2 snapped_max(snap(max.x, ppp), snap(max.y, ppp));
    const int width_px = pixel_count(snapped_max.x - snapped_min.x, ppp);
    const int height_px = pixel_count(snapped_max.y - snapped_min.y, ppp);
    if (const Texture* texture = ui.images.image(document.uri, *document.bytes, width_px, height_px))
        ImGui::GetWindowDrawList()->AddImage(texture->id, snapped_min, snapped_max);
}
