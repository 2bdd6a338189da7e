#pragma once

#include <cstdint>

#include <imgui.h>

namespace korvane::ui {

// Uploads the atlas as a one-channel texture that the shader reads as white with the glyph's
// coverage as alpha, a quarter of ImGui's RGBA texture; the atlas's own copy of the pixels is then
// freed. `texture` holds the texture of the previous upload, which is deleted. False, with nothing
// changed, when the OpenGL context cannot swizzle texture channels (before 3.3 without
// ARB_texture_swizzle): the backend's RGBA upload is left to the caller.
bool upload_alpha_font_texture(ImFontAtlas& atlas, std::uint32_t& texture);

// Deletes a texture made by the upload; needs the same OpenGL context current.
void delete_font_texture(std::uint32_t& texture);

}  // namespace korvane::ui
