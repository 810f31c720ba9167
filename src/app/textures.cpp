/*
 * Turns RGBA images into OpenGL 2D textures and sizes images to fit a box. upload_gl_texture
 * checks the buffer, creates and fills a texture, then rebinds whatever texture was bound before,
 * so the caller's binding is unchanged; the returned id is the GL texture name.
 */
#include "app/textures.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>

std::optional<Texture> upload_gl_texture(std::string_view, const RgbaImage& image)
{
    // The buffer must hold exactly width × height × 4 bytes, e.g. 1936 for 22 × 22; otherwise
    // nothing is returned before any GL call.
    if (image.width_px <= 0 || image.height_px <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width_px) * static_cast<size_t>(image.height_px) * 4)
        return std::nullopt;
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0)
        return std::nullopt;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width_px, image.height_px, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return Texture{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)), image.width_px, image.height_px};
}

ImVec2 fit_into(ImVec2 image_size, ImVec2 box)
{
    if (image_size.x <= 0 || image_size.y <= 0)
        return ImVec2(0, 0);
    // The smaller ratio wins: 100 × 50 into 34 × 34 gives ratios 0.34 and 0.68, so 34 × 17.
    const float scale = std::min(box.x / image_size.x, box.y / image_size.y);
    return ImVec2(image_size.x * scale, image_size.y * scale);
}
