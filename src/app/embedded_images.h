// The pictures the program carries as PNG (the logo, the links row's icons)
// made into textures, and the About tab's row of links.
//
//   std::optional<Texture> logo = load_logo_texture(ui.upload);
//   SocialTextures social = load_social_textures(ui.upload);
//   links_menu(ui, social, config.dark_theme, links);   // inside a horizontal row
//
// A picture that does not decode is simply absent. Interface thread.
#pragma once

#include "app/textures.h"
#include "app/ui.h"
#include "settings/maker_site.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One icon per entry of MakerLinks (settings/maker_site.h).
inline constexpr size_t LINK_COUNT = MAKER_LINK_COUNT;

struct SocialTextures {
    std::array<std::optional<Texture>, LINK_COUNT> light; // "social-0" to "social-3"
    std::array<std::optional<Texture>, LINK_COUNT> dark;  // "social-dark-0" to "social-dark-3"
};

// Decodes the PNG and uploads it under the name; nothing when it does not decode.
std::optional<Texture> load_png_texture(const TextureUpload& upload, std::string name, std::span<const uint8_t> png);

std::optional<Texture> load_logo_texture(const TextureUpload& upload);
SocialTextures load_social_textures(const TextureUpload& upload);

// For each link with an address and a texture: a frameless 28 × 28 image
// button with the link's label as hover text; a click opens its address with
// ui.open_url.
void links_menu(Ui& ui, const SocialTextures& textures, bool dark, const MakerLinks& links);
