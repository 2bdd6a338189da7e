#pragma once

#include <cstdint>

#include <imgui.h>

namespace korvane::ui {

// A colour with premultiplied alpha, as the board's palettes and panels give them. ImGui blends
// straight alpha, so the one conversion happens in `to_imgui`.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kTransparent{0, 0, 0, 0};

// The premultiplied form of a straight-alpha colour (each channel × a / 255, rounded).
Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Each of the four premultiplied channels × f, plus 0.5, truncated and capped at 255.
Rgba faded(Rgba colour, float f);

// Straight alpha for ImGui's draw lists and style.
ImU32 to_imgui(Rgba colour);
ImVec4 to_imvec4(Rgba colour);

}  // namespace korvane::ui
