// Paints a line icon (icons/icons.h) into a rectangle of the current window,
// rasterised at the rectangle's exact size in physical pixels.
//
//   paint_icon(ui, min, max, Icon::House, current_palette().accent);
//
// Interface thread, inside a frame. Nothing is drawn while the raster is not
// available (an SVG that fails to rasterise).
#pragma once

#include "app/ui.h"
#include "icons/icons.h"

#include <imgui.h>

// The colour with its channels premultiplied by alpha, as icon requests take it.
Rgba8 premultiplied_rgba(ImU32 colour);

// The icon in the square of the smaller edge, stroke width 1.75, snapped to
// the pixel grid.
void paint_icon(Ui& ui, ImVec2 min, ImVec2 max, Icon icon, ImU32 colour);
