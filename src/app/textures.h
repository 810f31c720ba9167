// Images handed to ImGui: RGBA pixels uploaded once as a GPU texture.
//
//   TextureUpload upload = upload_gl_texture;       // tests pass a fake
//   std::optional<Texture> logo = upload("logo", image);
//   ImGui::Image(logo->id, size);
//
// Interface thread, with the window's OpenGL context current. Textures live
// as long as that context.
#pragma once

#include "app/png_image.h"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

struct Texture {
    ImTextureID id = nullptr;
    int width_px = 0;
    int height_px = 0;
};

// Registers the pixels under a name (for diagnostics only); nothing when the
// image is empty or cannot be uploaded.
using TextureUpload = std::function<std::optional<Texture>(std::string_view name, const RgbaImage& image)>;

// An OpenGL texture: linear sampling both ways, clamped edges, no mipmaps.
std::optional<Texture> upload_gl_texture(std::string_view name, const RgbaImage& image);

// The largest size of `image_size` that fits in `box` with its aspect kept.
ImVec2 fit_into(ImVec2 image_size, ImVec2 box);
