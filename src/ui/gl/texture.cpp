/*
 * Creates, fills and deletes 2D textures through OpenGL's binding point. Creation leaves the new
 * texture bound, and an upload writes to whichever texture is bound at that moment, so a caller
 * updating an older texture has to bind it first.
 */
#include "ui/gl/texture.h"

#include <GL/gl.h>

namespace korvane::ui::gl {

std::uint32_t create_bound_texture(TextureFilter filter, TextureEdges edges) {
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return 0;
    const GLint mode = filter == TextureFilter::linear ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, id);
    // GL's initial shrinking filter reads mipmaps, and a texture with level 0 alone would be
    // incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    // Repeat needs no call, as it is GL's initial wrap mode.
    if (edges == TextureEdges::clamp) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return id;
}

void upload_rgba(std::size_t width, std::size_t height, const std::uint8_t* pixels, bool same_size) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    // Writing in place needs storage of this size from an earlier upload; a new texture has none,
    // so its first upload must pass false.
    if (same_size)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void delete_texture(std::uint32_t id) {
    if (id == 0) return;
    const GLuint name = id;
    glDeleteTextures(1, &name);
}

}  // namespace korvane::ui::gl
