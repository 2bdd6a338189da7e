/*
 * Puts ImGui's font atlas on the GPU with one byte per pixel and lets texture swizzling supply the
 * white colour. An upload replaces the previous texture, gives the atlas the new handle and
 * reports the write to the damage tracking, so that areas drawn with the font count as changed.
 */
#include "ui/gl/font_texture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "ui/gl/frame_damage.h"
#include "ui/gl/texture.h"

namespace korvane::ui {

namespace {

// Before OpenGL 3.0 these queries fail and leave the zeros in place, so the loop does not run and
// the answer is false.
bool can_swizzle() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major > 3 || (major == 3 && minor >= 3)) return true;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_ARB_texture_swizzle") == 0) return true;
    }
    return false;
}

}  // namespace

bool upload_alpha_font_texture(ImFontAtlas& atlas, std::uint32_t& texture) {
    static const bool swizzle = can_swizzle();
    if (!swizzle) return false;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    delete_font_texture(texture);

    GLint last_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
    const std::uint32_t id = gl::create_bound_texture(gl::TextureFilter::linear, gl::TextureEdges::repeat);
    const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The atlas rows are packed without padding. With OpenGL's default alignment of 4, a width of
    // 510 would be read as 512 bytes per row and skew the glyphs.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));

    texture = id;
    const auto handle = gl::texture_handle(id);
    atlas.SetTexID(handle);
    // OpenGL may hand out the name just deleted again, so the name alone would not show that the
    // contents changed.
    note_texture_written(handle);
    // Drawing needs only the glyphs' coordinates; the texture has the pixels.
    atlas.ClearTexData();
    return true;
}

void delete_font_texture(std::uint32_t& texture) {
    gl::delete_texture(texture);
    texture = 0;
}

}  // namespace korvane::ui
