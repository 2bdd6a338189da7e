#include "ui/auto_scroll.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "core/unicode.h"

namespace korvane::ui {

namespace {
constexpr float kFitSlack = 1.0f;  // overflow this small never scrolls
constexpr std::size_t kMainText = 7;
}  // namespace

void advance_auto_scroll(AutoScrollState& state, float max_scroll, float shown_offset, float dt, float multiplier) {
    if (!(max_scroll > kFitSlack)) {
        state = {};
        return;
    }
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    if (!std::isfinite(multiplier)) multiplier = 1.0f;
    state.offset = std::isfinite(shown_offset) ? std::clamp(shown_offset, 0.0f, max_scroll) : 0.0f;
    if (state.pause > 0) {
        state.pause = std::max(state.pause - dt, 0.0f);
        if (state.pause == 0 && state.at_end) state = {};
        return;
    }
    state.offset += dt * kAutoScrollSpeed * std::clamp(multiplier, 0.1f, 3.0f);
    if (state.offset >= max_scroll) {
        state.offset = max_scroll;
        state.pause = kAutoScrollPause;
        state.at_end = true;
    }
}

float wheel_scrolled_offset(float offset, float wheel, float line_height, float visible_height) {
    if (wheel == 0 || !std::isfinite(wheel)) return offset;
    const float step = std::min(5.0f * line_height, 0.67f * visible_height);
    return offset - wheel * std::max(step, 0.0f);
}

void auto_scrolling_text(Rect area, std::string_view id, const ThemePalette& palette, std::string_view text,
                         HAlign align, AutoScrollState& state, float size, float dt, float multiplier) {
    (void)id;  // the state is the area's memory; the id only names it for the caller
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return;
    const float width = std::max(area.width(), 0.0f);
    const FontRef font{FontFamily::proportional, size};
    const auto layout = layout_text(trimmed, font, TextOrder::display, width);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(area.min, area.max, true);
    paint_layout(*layout, {area.min.x, area.min.y - state.offset}, width, palette[kMainText], align);
    draw->PopClipRect();

    const float visible = std::max(area.height(), 0.0f);
    const float max_scroll = std::max(layout->size.y - visible, 0.0f);
    float shown = state.offset;
    if (ImGui::IsMouseHoveringRect(area.min, area.max))
        shown = wheel_scrolled_offset(shown, ImGui::GetIO().MouseWheel, layout->line_height, visible);
    advance_auto_scroll(state, max_scroll, shown, dt, multiplier);
}

}  // namespace korvane::ui
