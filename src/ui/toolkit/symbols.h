#pragma once

#include <string>
#include <string_view>

namespace korvane::ui {

// ImGui draws only the Basic Multilingual Plane, and no board font has every symbol the board's
// texts carry. The weather line's symbols that no font draws (the fallback sun behind a cloud,
// fog, wind) become stand-ins that DejaVu Sans has; any other code point beyond U+FFFF is left
// out.
bool needs_stand_ins(std::string_view text);
std::string with_bmp_stand_ins(std::string_view text);

}  // namespace korvane::ui
