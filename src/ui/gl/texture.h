#pragma once

#include <cstddef>
#include <cstdint>

#include <imgui.h>

// The board's OpenGL textures: every picture, video frame and font atlas is made here. Each call
// needs the renderer's context current.
namespace korvane::ui::gl {

// Linear for photographs; nearest-neighbour for QR codes, so module edges stay sharp.
enum class TextureFilter { linear, nearest };
enum class TextureEdges { repeat, clamp };

// A new texture, bound to GL_TEXTURE_2D, with the filter for shrinking and growing and no
// mipmaps; 0, with nothing bound, when the GPU gives no name.
std::uint32_t create_bound_texture(TextureFilter filter, TextureEdges edges);

// Writes 8-bit RGBA rows with no padding into the bound texture; `same_size` keeps its storage.
void upload_rgba(std::size_t width, std::size_t height, const std::uint8_t* pixels, bool same_size);

// Deletes the texture; 0 names none.
void delete_texture(std::uint32_t id);

inline ImTextureID texture_handle(std::uint32_t id) {
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
}
inline std::uint32_t texture_id(ImTextureID handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace korvane::ui::gl
