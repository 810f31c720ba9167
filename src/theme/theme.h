// The window's look: apply_theme sets the dark flag and installs ImGui's
// style for it, rebuilt from a fresh style each time.
//
//   apply_theme(config.dark_theme);  // at start and on each Clair / Sombre choice
//
// Interface thread, between or inside frames (a colour change applies to the
// next widget drawn). Sizes are in points (see theme/fonts.h for the zoom).
#pragma once

#include <imgui.h>

// The interactive widgets' minimum height.
inline constexpr float MIN_INTERACTIVE_HEIGHT = 32.0f;

// ImGui's stock light or dark style with the program's colours, radii and
// spacing. The same argument always gives the same style.
ImGuiStyle themed_style(bool dark);

// Sets the dark flag first, then installs themed_style(dark) in the current
// ImGui context.
void apply_theme(bool dark);
