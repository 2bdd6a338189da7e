#pragma once

#include <string>
#include <string_view>

namespace korvane::ui {

// ImGui draws only the Basic Multilingual Plane. The symbols beyond it that the board's texts
// carry (the weather line's fog and wind) become stand-ins that DejaVu Sans has; any other code
// point beyond U+FFFF becomes U+FFFD.
bool has_astral(std::string_view text);
std::string with_bmp_stand_ins(std::string_view text);

}  // namespace korvane::ui
