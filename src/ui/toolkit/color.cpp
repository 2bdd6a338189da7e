/*
 * Keeps colours premultiplied in 8-bit channels, scales them for fades, and divides the alpha out
 * again on the way to ImGui.
 */
#include "ui/toolkit/color.h"

#include <algorithm>
#include <cmath>

namespace korvane::ui {

namespace {

std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Adding a / 2 rounds to the nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A channel
// larger than its alpha would pass 255, hence the cap.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    if (a == 0) return 0;
    return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return {mul(r), mul(g), mul(b), a};
}

Rgba faded(Rgba c, float f) {
    // NaN or a negative factor leaves nothing; the cap keeps large factors in range.
    auto scale = [f](std::uint8_t v) { return channel(std::isnan(f) ? 0.0f : std::trunc(v * f + 0.5f)); };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

ImU32 to_imgui(Rgba c) {
    return IM_COL32(unpremultiply(c.r, c.a), unpremultiply(c.g, c.a), unpremultiply(c.b, c.a), c.a);
}

ImVec4 to_imvec4(Rgba c) {
    return ImGui::ColorConvertU32ToFloat4(to_imgui(c));
}

}  // namespace korvane::ui
