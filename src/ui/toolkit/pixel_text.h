#pragma once

#include <string_view>

#include <imgui.h>

namespace korvane::ui {

// The size text of `size` points is drawn at with `f`: a face baked for the size is drawn at its
// own whole pixels, so that a one-pixel stroke (a hyphen, a decimal point) stays whole; another
// face is scaled.
float drawn_text_size(const ImFont* f, float size);

// Text drawn at `drawn_text_size`, each glyph on whole pixels of the framebuffer.
void add_text_on_pixels(ImDrawList* dl, ImFont* f, float size, ImVec2 pos, ImU32 colour, std::string_view text,
                        const ImVec4& clip);

}  // namespace korvane::ui
